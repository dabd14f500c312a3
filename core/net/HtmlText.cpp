/*
 * Collects the text below a parsed node with an explicit stack; comments and template contents add
 * nothing.
 */
#include "core/net/HtmlText.h"

#include <gumbo.h>

#include <vector>

namespace pellum::net {

QString htmlTextContent(const GumboInternalNode* node)
{
    QString text;
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            text += QString::fromUtf8(n->v.text.text);
        } else if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboVector& children = n->v.element.children;
            // Pushed last to first, so the first child is popped next and its whole subtree is
            // read before its siblings.
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
    }
    return text;
}

} // namespace pellum::net
