// The texts an HTTP request is made of: the user agent, the header text and the lines sent from
// it, and the address curl is given. Kept apart from the transfer so they are tested without a
// server.
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace qm {

inline constexpr std::string_view kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// True when the address starts with "https" in any letter case.
bool IsSecureAddress(std::string_view address);

// The user agent for a request whose extra header text is extraHeaders: the value of its
// User-Agent line, or the default agent when there is none.
Text RequestAgent(std::string_view extraHeaders);

// The trimmed text behind the first ":", empty when there is none.
Text HeaderLineValue(std::string_view text);

// Adds the default Accept, Accept-Language and Content-Type lines the text does not name yet
// (case-sensitive tests anywhere in the text).
void AddDefaultHeaders(Text& headerText);

// The lines of a "\r\n"-separated header text as they go to the server. A line that still holds a
// bare CR, LF or a zero byte is dropped: no value can open a line of its own.
std::vector<Text> HeaderLinesToSend(std::string_view headerText);

// True when t holds no CR, LF or zero byte, so it can stand on one header line.
bool FitsOnOneLine(std::string_view t);

// True when one of the lines is a header line with this name (the name in any letter case).
bool HasHeaderLine(const std::vector<Text>& lines, std::string_view name);

// Every header line a request carries, in the order sent: the lines of headerText (the header
// text with its default lines), a Cookie line with cookies when they are not empty and fit on one
// line, then a User-Agent line with agent cut at its first line break, unless headerText holds a
// User-Agent line of its own (the name in any letter case).
std::vector<Text> RequestHeaderLines(std::string_view headerText, std::string_view cookies,
                                     std::string_view agent);

// The absolute address handed to curl: scheme, host, port (when the address names one other
// than 0) and object path. Bytes that may not stand raw in a request line are percent-encoded in
// the path; every byte outside letters, digits and "-._~" is percent-encoded in the host, so a
// host such as "user@other" can never be read as something else.
Text RequestUrl(std::string_view address);

}  // namespace qm
