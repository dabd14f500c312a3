#version 440
// A glow around a rounded rectangle that is glowRadius inside the item's edges: full
// colour inside, fading to nothing at the edges; spread widens the full part.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;
    vec2 itemSize;
    float glowRadius;
    float spread;
    float cornerRadius;
};

void main()
{
    vec2 p = (qt_TexCoord0 - 0.5) * itemSize;
    vec2 box = max(itemSize * 0.5 - glowRadius, vec2(0.0));
    float r = min(cornerRadius, min(box.x, box.y));
    vec2 q = abs(p) - box + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float inner = spread * glowRadius;
    float a = 1.0 - smoothstep(inner - glowRadius * (1.0 - spread), glowRadius, d);
    fragColor = color * a * qt_Opacity;
}
