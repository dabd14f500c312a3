// The share format editor's algebra in UTF-16 units: loading and serialising, edits that
// touch tokens, selections widened to tokens, inserting fields and the styled runs.
#include "features/collection/settings/ShareFormatEditorController.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace share_format_editor_test {

using namespace collection;

// In the list that fields() returns, like kCityUid, so a stored token with this uid loads under
// the field's name and not as a removed one.
const QString kNameUid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kCityUid = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
// Left out of fields(), so a stored token with this uid loads as a removed field. The insertion
// test gives the same uid to a new field, which shows that an inserted token takes its name from
// the field handed over and not from the loaded list.
const QString kGoneUid = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");

// Goes through fromStored, so the type argument alone decides which kind of field comes back. That
// is how the insertion test gets a file field with an otherwise ordinary uid and name.
SchemaFieldPtr named(const QString& uid, const QString& name, FieldType type = FieldType::text)
{
    SchemaField::Common common;
    common.uid = uid;
    common.collection = QStringLiteral("c1");
    common.name = name;
    return SchemaField::fromStored(type, common, nullptr, nullptr);
}

std::vector<SchemaFieldPtr> fields()
{
    return {named(kNameUid, QStringLiteral("Name")), named(kCityUid, QStringLiteral("City"))};
}

// The stored form of a token, two braces on each side of the uid. The editor shows the field's
// name in square brackets instead, so stored and shown offsets differ: the token of City takes 40
// units when stored and 6 when shown.
QString token(const QString& uid)
{
    return QStringLiteral("{{") + uid + QStringLiteral("}}");
}

//! "Order [Name] for [City]": tokens at 6..12 and 17..23.
ShareFormatEditorController orderFor()
{
    ShareFormatEditorController editor;
    // "Order " takes 6 units, "[Name]" 6, " for " 5 and "[City]" 6, which gives the borders 6, 12,
    // 17 and 23. The end of a span is exclusive. The edit, selection and run tests take their
    // numbers from this text, so changing it means recounting them.
    editor.loadFromStored(QStringLiteral("Order ") + token(kNameUid) + QStringLiteral(" for ") + token(kCityUid), fields(),
                          QStringLiteral("Removed"));
    return editor;
}

// Hands over the whole new text with its selection, as a text field does after a key press. The
// controller is not told what was edited and has to work it out against the text it held before.
// With the text unchanged, the call is a mere move of the selection.
void type(ShareFormatEditorController& editor, const QString& text, EditorSelection selection)
{
    editor.setValue(EditorValue{text, selection});
}

TEST(ShareFormatEditorTest, LoadingAndSerialisingRoundTrip)
{
    struct Case
    {
        const char* what;
        QString stored;
        QString shown;
        // Counts recognised tokens, removed fields included. Text that only resembles a token must
        // give 0 and come back from serialized() unchanged.
        int tokens;
    };
    for (const Case& c : {
             Case{"two tokens", QStringLiteral("Order ") + token(kNameUid) + QStringLiteral(" for ") + token(kCityUid),
                  QStringLiteral("Order [Name] for [City]"), 2},
             Case{"a removed field keeps its uid", QStringLiteral("x ") + token(kGoneUid), QStringLiteral("x [Removed]"), 1},
             Case{"upper-case hexadecimal is plain text", QStringLiteral("{{") + kNameUid.toUpper() + QStringLiteral("}}"),
                  QStringLiteral("{{") + kNameUid.toUpper() + QStringLiteral("}}"), 0},
             Case{"single braces are plain text", QStringLiteral("{") + kNameUid + QStringLiteral("}"),
                  QStringLiteral("{") + kNameUid + QStringLiteral("}"), 0},
             Case{"a wrong grouping is plain text", QStringLiteral("{{0f8fad5bd9cb-469f-a165-70867728950e}}"),
                  QStringLiteral("{{0f8fad5bd9cb-469f-a165-70867728950e}}"), 0},
             Case{"emoji before a token count in UTF-16 units", QStringLiteral("🙂 ") + token(kCityUid),
                  QStringLiteral("🙂 [City]"), 1},
         }) {
        SCOPED_TRACE(c.what);
        ShareFormatEditorController editor;
        editor.loadFromStored(c.stored, fields(), QStringLiteral("Removed"));
        EXPECT_EQ(editor.text(), c.shown);
        EXPECT_EQ(int(editor.tokens().size()), c.tokens);
        // QString::size() counts UTF-16 units, so the emoji row expects the caret at 9: two units
        // for the emoji, one for the space and six for "[City]".
        EXPECT_EQ(editor.value().selection, EditorSelection::caret(int(c.shown.size()))) << "caret at the end";
        // For the removed field this shows that the token carries its uid beside the text:
        // "[Removed]" alone could not be turned back into the stored form.
        EXPECT_EQ(editor.serialized(), c.stored);
    }
    // A removed field's token is marked missing and gets a run style of its own. "[Removed]" is 9
    // units long, so the single run is 0..9.
    ShareFormatEditorController removed;
    removed.loadFromStored(token(kGoneUid), fields(), QStringLiteral("Removed"));
    ASSERT_EQ(removed.tokens().size(), 1u);
    EXPECT_TRUE(removed.tokens()[0].missing);
    EXPECT_EQ(removed.runs(), (std::vector<ShareFormatRun>{{0, 9, ShareFormatRun::Style::missing}}));
}

// A pure deletion that reaches into a token takes the rest of the token with it, while characters
// put inside a token dissolve it into plain text. Tokens behind the edit shift by the change in
// length, and a token that the edit merely borders on survives.
TEST(ShareFormatEditorTest, EditsThatTouchTokens)
{
    struct Case
    {
        const char* what;
        // The text field's value after the edit, from "Order [Name] for [City]".
        QString typed;
        EditorSelection selection;
        // Differs from the typed text when the controller removes more than the user did.
        // Backspace at 12 deletes only the unit 11..12, but that lies in the token 6..12, so
        // "[Name" goes too.
        QString text;
        // Must be moved along with such a removal. The field reports 11 after the backspace, yet
        // the five units before it are gone, which leaves the caret at 6.
        EditorSelection caret;
        // Tells a live token from plain text that looks the same: a live one is stored with its
        // uid, a dissolved one as the characters shown.
        QString stored;
    };
    const QString city = token(kCityUid);
    const QString name = token(kNameUid);
    // In the second row the units 6..22 are deleted, which touches both tokens and leaves a lone
    // "]" that has to go as well. In the third row 2..6 is deleted; that ends exactly where the
    // token begins, so the token stays and moves to 2..8.
    for (const Case& c : {
             Case{"backspace after a token removes it whole", QStringLiteral("Order [Name for [City]"),
                  EditorSelection::caret(11), QStringLiteral("Order  for [City]"), EditorSelection::caret(6),
                  QStringLiteral("Order  for ") + city},
             Case{"deleting a run over both tokens removes what lies between", QStringLiteral("Order ]"),
                  EditorSelection::caret(6), QStringLiteral("Order "), EditorSelection::caret(6), QStringLiteral("Order ")},
             Case{"characters of the run outside the tokens stay", QStringLiteral("Or[Name] for [City]"),
                  EditorSelection::caret(2), QStringLiteral("Or[Name] for [City]"), EditorSelection::caret(2),
                  QStringLiteral("Or") + name + QStringLiteral(" for ") + city},
             Case{"typing into a token makes it plain text", QStringLiteral("Order [Naxme] for [City]"),
                  EditorSelection::caret(10), QStringLiteral("Order [Naxme] for [City]"), EditorSelection::caret(10),
                  QStringLiteral("Order [Naxme] for ") + city},
             Case{"typing before a token moves it", QStringLiteral("An Order [Name] for [City]"),
                  EditorSelection::caret(3), QStringLiteral("An Order [Name] for [City]"), EditorSelection::caret(3),
                  QStringLiteral("An Order ") + name + QStringLiteral(" for ") + city},
             Case{"a letter over a selected token replaces it", QStringLiteral("Order x for [City]"),
                  EditorSelection::caret(7), QStringLiteral("Order x for [City]"), EditorSelection::caret(7),
                  QStringLiteral("Order x for ") + city},
         }) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh editor, because an edit is judged against the text and tokens
        // that were there before it.
        ShareFormatEditorController editor = orderFor();
        type(editor, c.typed, c.selection);
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(editor.value().selection, c.caret);
        EXPECT_EQ(editor.serialized(), c.stored);
    }
}

// The borders of a token are valid caret positions and its inside is not, so a selection can't end
// halfway through a token.
TEST(ShareFormatEditorTest, SelectionsAreWidenedToTheTokensTheyTouch)
{
    struct Case
    {
        const char* what;
        // The first number is where the selection began and the second where it ended, so a
        // backward drag has the larger one first.
        EditorSelection moved;
        EditorSelection shown;
    };
    // A drag 2..9 ends inside the token 6..12 and becomes exactly 6..12, dropping the plain text
    // from 2 to 6. The backward drag 20 to 14 starts inside 17..23 and becomes 23 to 17, the same
    // span with its ends swapped.
    for (const Case& c : {
             Case{"a caret inside a token selects it", EditorSelection::caret(8), EditorSelection{6, 12}},
             Case{"a caret before the bracket stays", EditorSelection::caret(6), EditorSelection::caret(6)},
             Case{"a caret after the bracket stays", EditorSelection::caret(12), EditorSelection::caret(12)},
             Case{"a drag from plain text into a token is the token's span", EditorSelection{2, 9}, EditorSelection{6, 12}},
             Case{"a backward drag keeps its direction", EditorSelection{20, 14}, EditorSelection{23, 17}},
             Case{"a range over both tokens", EditorSelection{8, 19}, EditorSelection{6, 23}},
             Case{"a range of plain text stays", EditorSelection{0, 5}, EditorSelection{0, 5}},
             Case{"no selection stays", EditorSelection{-1, -1}, EditorSelection{-1, -1}},
         }) {
        SCOPED_TRACE(c.what);
        ShareFormatEditorController editor = orderFor();
        // Passing the editor's own text back makes this a selection change without an edit, so the
        // tokens keep their places.
        type(editor, editor.text(), c.moved);
        EXPECT_EQ(editor.value().selection, c.shown);
    }
}

TEST(ShareFormatEditorTest, InsertingAFieldPutsItsTokenAtTheCaret)
{
    const SchemaFieldPtr field = named(kGoneUid, QStringLiteral("Field"));
    ShareFormatEditorController editor;
    editor.loadFromStored(QStringLiteral("Hi ") + token(kCityUid), fields(), QStringLiteral("Removed"));
    // Loading leaves the caret at the end, so it has to be moved to the front before the
    // insertion.
    type(editor, editor.text(), EditorSelection::caret(0));
    editor.insertField(field);
    EXPECT_EQ(editor.text(), QStringLiteral("[Field]Hi [City]"));
    // "[Field]" is 7 units long and the caret lands behind it, ready for further typing.
    EXPECT_EQ(editor.value().selection, EditorSelection::caret(7));
    ASSERT_EQ(editor.tokens().size(), 2u);
    EXPECT_EQ(editor.tokens()[0], (ShareFormatToken{kGoneUid, false, 0, 7}));
    // "Hi " put this token at 3..9 before the insertion.
    EXPECT_EQ(editor.tokens()[1], (ShareFormatToken{kCityUid, false, 10, 16})) << "moved by 7";
    EXPECT_EQ(editor.serialized(), token(kGoneUid) + QStringLiteral("Hi ") + token(kCityUid));

    // A negative selection stands for no caret at all, as in a field that has not been focused.
    type(editor, editor.text(), EditorSelection{-1, -1});
    editor.insertField(named(kNameUid, QStringLiteral("Name")));
    EXPECT_EQ(editor.text(), QStringLiteral("[Field]Hi [City][Name]")) << "without a selection at the end";

    editor.insertField(named(kNameUid, QStringLiteral("Scan"), FieldType::file));
    EXPECT_EQ(editor.text(), QStringLiteral("[Field]Hi [City][Name]")) << "file fields are never inserted";
}

// Only loading turns the stored form into tokens. An edit never does, so a uid typed or pasted in
// braces stays visible as it is.
TEST(ShareFormatEditorTest, ATypedStoredFormStaysPlainUntilTheNextLoad)
{
    ShareFormatEditorController editor;
    const QString typed = QStringLiteral("A ") + token(kNameUid);
    type(editor, typed, EditorSelection::caret(int(typed.size())));
    EXPECT_TRUE(editor.tokens().empty());
    // Plain text is serialised unchanged, so the string equals the stored form of a real token,
    // and the load that follows recognises it.
    EXPECT_EQ(editor.serialized(), typed);
    editor.loadFromStored(editor.serialized(), fields(), QStringLiteral("Removed"));
    EXPECT_EQ(editor.text(), QStringLiteral("A [Name]"));
}

TEST(ShareFormatEditorTest, RunsSeparatePlainTextFromTokens)
{
    ShareFormatEditorController editor = orderFor();
    using S = ShareFormatRun::Style;
    // The runs follow each other without a gap and cover the text from 0 to 23, each starting
    // where the one before it ended.
    EXPECT_EQ(editor.runs(), (std::vector<ShareFormatRun>{{0, 6, S::plain}, {6, 12, S::token}, {12, 17, S::plain}, {17, 23, S::token}}));
    // An editor that was never loaded has an empty text and gives no runs at all, not one run of
    // length zero. It also accepts edits without a load.
    ShareFormatEditorController empty;
    EXPECT_TRUE(empty.runs().empty());
    type(empty, QStringLiteral("plain"), EditorSelection::caret(5));
    EXPECT_EQ(empty.runs(), (std::vector<ShareFormatRun>{{0, 5, S::plain}}));
}

} // namespace share_format_editor_test
} // namespace pellum::test
