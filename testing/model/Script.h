#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace pellum::model {

//! The three wire formats the stand-in speaks.
enum class Format { openAi, anthropic, gemini };

//! "openai", "anthropic", "gemini".
const char* formatName(Format format);
//! The format of a name above; false for another name.
bool formatFromName(const std::string& name, Format& format);

//! One piece of a streamed body, sent after its pause.
struct Piece
{
    std::string bytes;
    int delayMs = 0;
};

//! How a scripted answer ends.
enum class Ending {
    //! The body ends normally.
    end,
    //! The connection is reset after the last piece.
    abort,
    //! Nothing more is sent until the client closes the connection.
    hang,
};

//! \brief One scripted answer: the head, then a whole body or pieces, then its ending.
struct Script
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    //! A pause before the head is sent.
    int headDelayMs = 0;
    //! When true, `body` is sent whole with its length (error answers); else `pieces` are
    //! sent as chunks.
    bool whole = false;
    std::string body;
    std::vector<Piece> pieces;
    Ending ending = Ending::end;

    //! A whole JSON answer.
    static Script json(int status, const nlohmann::ordered_json& body);
    //! The script of its JSON form (see the README); throws std::invalid_argument.
    static Script fromJson(const nlohmann::ordered_json& value);
};

} // namespace pellum::model
