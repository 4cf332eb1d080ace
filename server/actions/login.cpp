// login: QR-code sign-in for the desktop client (no token needed).
#include "server/actions/registry.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "login/createWxAppLoginQrCode" {} -> {sceneId, qrcode (PNG data address)}.
Reply createQrCode(CallContext &ctx)
{
    return ctx.services.auth.createQrScene(ctx.baseUrl);
}

// "login/checkScanWxAppQrCode" {scene, sceneId} -> {state, message, token?}:
// 0 waiting, 1 scanned, 9 signed in (token handed out once), -1 ended.
Reply checkQrCode(CallContext &ctx)
{
    const QJsonValue id = ctx.data.value(u"sceneId"_s);
    if (!id.isString())
        return Reply::error(err::InvalidParam, u"sceneId不能为空"_s);
    return ctx.services.auth.pollQrScene(id.toString());
}

} // namespace

void registerLoginActions(QList<ActionSpec> &table)
{
    setHandler(table, u"login/createWxAppLoginQrCode"_s, createQrCode);
    setHandler(table, u"login/checkScanWxAppQrCode"_s, checkQrCode);
}

} // namespace mercavo::server
