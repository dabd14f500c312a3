#version 440
// One pass of a Gaussian blur with a sigma of 4 pixels along `texelStep` (one pixel of the
// source in texture coordinates): run across, then down. Thirteen taps two pixels apart
// cover three sigmas on each side; linear filtering blends the pixels between the taps.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -6; i <= 6; ++i) {
        float d = 2.0 * float(i);
        float w = exp(-d * d / 32.0);
        sum += w * texture(source, qt_TexCoord0 + texelStep * d);
        total += w;
    }
    fragColor = sum / total * qt_Opacity;
}
