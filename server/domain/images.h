#pragma once
// Images the back end draws: the sign-in captcha and QR codes, as PNG data
// addresses ("data:image/png;base64,...").
#include <QString>

namespace mercavo::server {

struct Captcha {
    QString answer;    // 4 characters, upper case, no look-alikes (0/O, 1/I)
    QString dataUrl;
};

Captcha makeCaptcha();
QString qrDataUrl(const QString &text);

} // namespace mercavo::server
