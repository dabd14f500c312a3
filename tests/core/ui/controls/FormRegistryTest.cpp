/*
 * Checks how a form hands out focus nodes by name, validates its fields and drops focus. The form
 * owns its nodes but not its fields, which may be destroyed while still registered.
 */
#include "core/ui/FormRegistry.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <gtest/gtest.h>

namespace {

using pellum::ui::FocusNode;
using pellum::ui::FormRegistry;

//! A field whose verdict the test sets.
class FakeField : public QObject
{
    Q_OBJECT
public:
    bool valid = true;
    int calls = 0;
    // Being invokable puts it in the meta-object, where it can be called by name. A Q_OBJECT class
    // in a .cpp file also needs the .moc include at the end.
    Q_INVOKABLE QVariant validate()
    {
        ++calls;
        return valid;
    }
};

TEST(FormRegistry, FocusNodesByNameAreCreatedOnceAndReleasedWithTheForm)
{
    QPointer<FocusNode> email;
    QPointer<FocusNode> code;
    {
        // The inner scope ends the form's life early; the QPointers then turn null if it deleted
        // its nodes.
        FormRegistry form;
        email = form.focusNode(QStringLiteral("email"));
        EXPECT_EQ(form.focusNode(QStringLiteral("email")), email.data());
        code = form.focusNode(QStringLiteral("code"));
        EXPECT_NE(code.data(), email.data());
        EXPECT_EQ(form.focusNodeCount(), 2);
    }
    EXPECT_TRUE(email.isNull());
    EXPECT_TRUE(code.isNull());
}

TEST(FormRegistry, ValidateAsksEveryFieldAndSkipsRemovedOnes)
{
    FormRegistry form;
    FakeField a;
    FakeField b;
    auto* gone = new FakeField;
    form.addField(&a);
    form.addField(&b);
    form.addField(gone);
    // Still registered when deleted, so validate() must pass over it without touching it.
    delete gone;
    b.valid = false;
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(a.calls, 1); // every field shows its own text, not only the first failure
    EXPECT_EQ(b.calls, 1);
    b.valid = true;
    form.removeField(&a);
    EXPECT_TRUE(form.validate());
    EXPECT_EQ(a.calls, 1);
}

TEST(FormRegistry, UnfocusAllReachesOnlyTheFocusedNode)
{
    FormRegistry form;
    FocusNode* email = form.focusNode(QStringLiteral("email"));
    FocusNode* other = form.focusNode(QStringLiteral("other"));
    int emailUnfocus = 0;
    int otherUnfocus = 0;
    QObject::connect(email, &FocusNode::unfocusRequested, [&] { ++emailUnfocus; });
    QObject::connect(other, &FocusNode::unfocusRequested, [&] { ++otherUnfocus; });
    // The registry asks only a node marked as focused; the request reaches the control as a
    // signal.
    email->setHasFocus(true);
    form.unfocusAll();
    EXPECT_EQ(emailUnfocus, 1);
    EXPECT_EQ(otherUnfocus, 0);
}

} // namespace

#include "FormRegistryTest.moc"
