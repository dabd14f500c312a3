#version 440
// A gradient along the line from startPoint to endPoint (item pixels), read from a strip
// whose top is the first stop; outside the line the end colours continue. With a mask,
// drawn only where the mask is.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 startPoint;
    vec2 endPoint;
    vec2 itemSize;
    float masked;
};
layout(binding = 1) uniform sampler2D stops;
layout(binding = 2) uniform sampler2D maskSource;

void main()
{
    vec2 line = endPoint - startPoint;
    vec2 p = qt_TexCoord0 * itemSize - startPoint;
    float t = clamp(dot(p, line) / max(dot(line, line), 1e-6), 0.0, 1.0);
    vec4 colour = texture(stops, vec2(0.5, t));
    if (masked > 0.5)
        colour *= texture(maskSource, qt_TexCoord0).a;
    fragColor = colour * qt_Opacity;
}
