#version 440
// The row as far as the wipe has come: whole down to `from`, fading out to nothing at `to`
// (fractions of its height from the top).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float from;
    float to;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    float shown = 1.0 - clamp((qt_TexCoord0.y - from) / (to - from), 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * shown * qt_Opacity;
}
