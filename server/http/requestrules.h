#pragma once
// Rules every transport applies to a request before the back end sees it,
// kept free of any HTTP library so that each transport shares them:
// - what goes into the log from a request is escaped, so a caller cannot
//   write a line of its own into it;
// - a body is taken only as application/json, so a web page in a browser on
//   the same machine cannot post a form to a loopback server;
// - the credential of an Authorization header, scheme matched without case.
#include <QString>
#include <string_view>

namespace mercavo::server::requestrules {

// `text` made safe for one log field: control and format characters (line
// breaks, right-to-left marks, …), spaces and backslashes are written as
// \xNN or \u{NNNN}; longer texts are cut at `maxChars` and end with "…".
QString logField(QStringView text, qsizetype maxChars = 100);

// The media type "application/json", parameters such as charset allowed.
bool isJsonContentType(std::string_view contentType);

enum class BodyVerdict {
    Parse, // read the body as a JSON object
    Empty, // no body: the call's argument record is {}
    Refuse, // wrong Content-Type: answer 415
};

// How to take a POST body. Routes that take parameters need application/json
// always; routes that take none (sign-out, QR scan and confirm) also accept an
// empty body with any Content-Type or none.
BodyVerdict bodyVerdict(std::string_view contentType, bool bodyEmpty, bool routeTakesParameters);

// The credential of an Authorization header: empty when there is none (no
// header, a blank one, or a scheme with nothing after it); the token after
// "Bearer " (scheme in any case); otherwise the header text after a "?", a
// credential no token ever equals, so the caller answers the token error
// rather than "sign in first". At most 1024 characters are returned.
QString authorizationCredential(std::string_view header);

} // namespace mercavo::server::requestrules
