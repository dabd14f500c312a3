#version 440
// The source over a soft shadow of its shape: the source's alpha blurred with a fixed
// 5 x 5 Gaussian kernel spread over the radius (kept small: every frame runs it), moved
// by the offset, in the shadow colour.
// The item may be larger than the source (room for the shadow): `scale` and `bias` map
// the item's coordinates onto the source's, which is transparent outside.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;
    vec2 offset;
    vec2 spread;
    vec2 scale;
    vec2 bias;
};
layout(binding = 1) uniform sampler2D source;

vec4 sourceAt(vec2 s)
{
    vec2 inside = step(vec2(0.0), s) * step(s, vec2(1.0));
    return texture(source, s) * inside.x * inside.y;
}

void main()
{
    vec2 s = qt_TexCoord0 * scale - bias;
    float alpha = 0.0;
    float total = 0.0;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            vec2 k = vec2(float(i), float(j)) / 2.0;
            float w = exp(-2.0 * dot(k, k));
            alpha += w * sourceAt(s - offset + k * spread).a;
            total += w;
        }
    }
    vec4 shadow = color * (alpha / total);
    vec4 front = sourceAt(s);
    fragColor = (front + shadow * (1.0 - front.a)) * qt_Opacity;
}
