#version 440
// One pass of a Gaussian blur with sigma 3 along `step` (one texel in the pass's
// direction); a horizontal and a vertical pass make the whole blur.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 step;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    // Weights of offsets 0..9 for sigma 3, normalised over -9..9.
    const float w[10] = float[](0.1332, 0.1260, 0.1066, 0.0808, 0.0548, 0.0332, 0.0180, 0.0088, 0.0038, 0.0015);
    vec4 sum = texture(source, qt_TexCoord0) * w[0];
    for (int i = 1; i < 10; ++i) {
        sum += texture(source, qt_TexCoord0 + step * float(i)) * w[i];
        sum += texture(source, qt_TexCoord0 - step * float(i)) * w[i];
    }
    fragColor = sum * qt_Opacity;
}
