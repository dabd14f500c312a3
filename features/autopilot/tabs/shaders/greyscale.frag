#version 440
// The dimmed preview's greyscale: each colour channel becomes 0.117 R + 0.393 G + 0.04 B
// of the source, and the alpha is kept.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    float grey = dot(c.rgb, vec3(0.117, 0.393, 0.04));
    fragColor = vec4(vec3(grey), c.a) * qt_Opacity;
}
