// A JSON array read as the texts of its elements, undecoded.
#include "native/varnel_core/JsonSpans.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::test {
namespace {

TEST(JsonSpansTest, AnArrayIsReadAsTheTextsOfItsElements)
{
    struct Case
    {
        std::string text;
        std::vector<std::string_view> elements;
    };
    // A text that is no array, such as {"a":1} or null, gives an empty list, the same as [] does.
    // In the third case the comma and bracket inside the string and the comma of the nested array
    // split nothing, so five elements come out, quotes and escapes kept.
    const Case cases[] = {
        {"[]", {}},
        {" [ ] ", {}},
        {R"([1,"a,]\"",{"b":[1,2]},null,[[]]])", {"1", R"("a,]\"")", R"({"b":[1,2]})", "null", "[[]]"}},
        {" [ -1.5e3 ,\n true ] ", {"-1.5e3", "true"}},
        {R"({"a":1})", {}},
        {"null", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnel::arrayElements(c.text), c.elements) << c.text;
}

TEST(JsonSpansTest, AnArrayThatDoesNotEndWhereItShouldIsAnError)
{
    // A missing end, an empty place beside a comma and the wrong closing bracket each throw.
    for (const char* text : {"[", "[1", "[1,]", "[,1]", "[1 2]", "[1}", R"(["a)", "[{]"})
        EXPECT_THROW(varnel::arrayElements(text), std::invalid_argument) << text;
}

TEST(JsonSpansTest, WhatATextOpensWithIsFoundPastWhiteSpace)
{
    EXPECT_TRUE(varnel::opensWith(" \n{}", '{'));
    EXPECT_TRUE(varnel::opensWith("[1]", '['));
    EXPECT_FALSE(varnel::opensWith("[1]", '{'));
    EXPECT_FALSE(varnel::opensWith("  ", '{'));
    EXPECT_FALSE(varnel::opensWith("\"{\"", '{'));
}

} // namespace
} // namespace pellum::test
