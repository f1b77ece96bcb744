// Text on the pages. Everything the BBS stores is data: its code page 437 bytes become
// characters, and each character is escaped for where it goes, so that no name or description
// can add markup, a script or a link. The sysop's own texts (a title) come as UTF-8 and are
// escaped the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rostram {

// UTF-8 text escaped for HTML text and for an attribute's value in double or single quotes.
void AppendHtml(std::string& out, std::string_view utf8);
std::string Html(std::string_view utf8);

// A text of the BBS (code page 437) as HTML text, as AppendHtml(out, Utf8Text(cp437)) writes it.
void AppendCp437Html(std::string& out, std::string_view cp437);
// A text of the BBS as a script-safe JSON string literal, as AppendScriptString(out,
// Utf8Text(cp437)) writes it.
void AppendCp437ScriptString(std::string& out, std::string_view cp437);

// A description (code page 437) as HTML: colour sequences become spans of classes fN (the
// foreground) and bN (the background), everything else escaped text.
void AppendDescriptionHtml(std::string& out, std::string_view cp437);

// A JSON string literal that is also safe inside a script: <, >, &, U+2028 and U+2029 and every
// control character are written as \u escapes, so the data can never end a script element or
// a line of JavaScript.
void AppendScriptString(std::string& out, std::string_view utf8);

// The sysop's text with each byte that is no part of valid UTF-8 turned into U+FFFD and every
// control character dropped.
std::string CleanUtf8(std::string_view text);

// 1234567 as "1,234,567".
std::string GroupedNumber(std::int64_t n);
// The number's digits, ungrouped (for data and keys).
void AppendNumber(std::string& out, std::int64_t n);

}  // namespace rostram
