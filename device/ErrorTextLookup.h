#pragma once

#include <QString>

// The messages of failed device requests. Every word comes from the string
// table: the request names from "httpModule" / "webServiceModule", the
// messages from "httpErrors" / "webServiceError". A "%s" in a message is
// filled with the request's name, or, in the fallback message
// ("UnknownError"), with the code.
class ErrorTextLookup
{
public:
    // The request name of a request id (65, 66, 57 for HTTP; 39 to 42, 56,
    // 67, 68 for SOAP); the empty text for any other id, with no look-up.
    QString httpRequestName(int requestId) const;
    QString webServiceRequestName(int requestId) const;

    QString httpErrorText(int code, int requestId) const;
    QString webServiceErrorText(int code, int requestId) const;
    // The message of a description location on another host than the
    // device's own address (refused with the unreadable-answer code): names
    // `host`, already made safe for a message (DeviceUrl::hostForMessage).
    QString locationElsewhereText(const QString &host, int requestId) const;

    // The string-table key of a code ("UnknownError" for a code without a key
    // of its own).
    static QString httpErrorKey(int code);
    static QString webServiceErrorKey(int code);
    // The key of a request id, or the empty text.
    static QString httpRequestKey(int requestId);
    static QString webServiceRequestKey(int requestId);

    static const char *const UnknownErrorKey;
};
