/*
 * Turns numeric failure codes and request ids from the device workers into user-facing messages
 * built from the string table. Each code goes first to a text key: HTTP worker codes through one
 * table, SOAP codes through a fixed array, a -1 special case and an HTTP status table. fillMessage
 * then fetches that key's message and fills its "%s". Request ids map to keys the same way and are
 * resolved to names only when a message still needs one. The key tables are function-local
 * statics, built once on first use and read-only after that.
 */
#include "device/ErrorTextLookup.h"

#include "app/base/TableText.h"
#include "request/command/CommandId.h"

#include <QHash>

// fillMessage compares a key against this text to pick the fallback path, so both the unknown-code
// branches and that check must use this one constant.
const char *const ErrorTextLookup::UnknownErrorKey = "UnknownError";

namespace {
constexpr TextSection kHttpErrors = TextSection::httpErrors;
constexpr TextSection kWebServiceErrors = TextSection::webServiceError;
constexpr TextSection kHttpModule = TextSection::httpModule;
constexpr TextSection kWebServiceModule = TextSection::webServiceModule;

// The SOAP runtime's error numbers 1 to 46, named after its error macros
// without the underscores.
const char *const kSoapRuntimeKeys[] = {
    "SOAPCLIFAULT",
    "SOAPSVRFAULT",
    "SOAPTAGMISMATCH",
    "SOAPTYPE",
    "SOAPSYNTAXERROR",
    "SOAPNOTAG",
    "SOAPIOB",
    "SOAPMUSTUNDERSTAND",
    "SOAPNAMESPACE",
    "SOAPUSERERROR",
    "SOAPFATALERROR",
    "SOAPFAULT",
    "SOAPNOMETHOD",
    "SOAPNODATA",
    "SOAPGETMETHOD",
    "SOAPPUTMETHOD",
    "SOAPDELMETHOD",
    "SOAPHEADMETHOD",
    "SOAPHTTPMETHOD",
    "SOAPEOM",
    "SOAPMOE",
    "SOAPHDR",
    "SOAPNULL",
    "SOAPDUPLICATEID",
    "SOAPMISSINGID",
    "SOAPHREF",
    "SOAPUDPERROR",
    "SOAPTCPERROR",
    "SOAPHTTPERROR",
    "SOAPSSLERROR",
    "SOAPZLIBERROR",
    "SOAPDIMEERROR",
    "SOAPDIMEHREF",
    "SOAPDIMEMISMATCH",
    "SOAPDIMEEND",
    "SOAPMIMEERROR",
    "SOAPMIMEHREF",
    "SOAPMIMEEND",
    "SOAPVERSIONMISMATCH",
    "SOAPPLUGINERROR",
    "SOAPDATAENCODINGUNKNOWN",
    "SOAPREQUIRED",
    "SOAPPROHIBITED",
    "SOAPOCCURS",
    "SOAPLENGTH",
    "SOAPFDEXCEEDED",
};
// The array's length must match the 1 to 46 range test in webServiceErrorKey, so that code - 1
// always indexes inside it.
static_assert(sizeof(kSoapRuntimeKeys) / sizeof(kSoapRuntimeKeys[0]) == 46);

using KeyTable = QHash<int, const char *>;

const KeyTable &httpStatusKeys()
{
    // HTTP/1.1 reason phrases without spaces and hyphens, letter case kept.
    static const KeyTable keys = {
        {201, "Created"},
        {202, "Accepted"},
        {203, "NonAuthoritativeInformation"},
        {204, "NoContent"},
        {205, "ResetContent"},
        {206, "PartialContent"},
        {300, "MultipleChoices"},
        {301, "MovedPermanently"},
        {302, "Found"},
        {303, "SeeOther"},
        {304, "NotModified"},
        {305, "UseProxy"},
        {307, "TemporaryRedirect"},
        {400, "BadRequest"},
        {401, "Unauthorized"},
        {402, "PaymentRequired"},
        {403, "Forbidden"},
        {404, "NotFound"},
        {405, "MethodNotAllowed"},
        {406, "NotAcceptable"},
        {407, "ProxyAuthenticationRequired"},
        {408, "RequestTimeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "LengthRequired"},
        {412, "PreconditionFailed"},
        {413, "RequestEntityTooLarge"},
        {414, "RequestURITooLarge"},
        {415, "UnsupportedMediaType"},
        {416, "Requestedrangenotsatisfiable"},
        {417, "ExpectationFailed"},
        {500, "InternalServerError"},
        {501, "NotImplemented"},
        {502, "BadGateway"},
        {503, "ServiceUnavailable"},
        {504, "GatewayTimeout"},
        {505, "HTTPVersionnotsupported"},
        {1008, "InvalidSubnet"},
        {1016, "MaximumDNS"},
        {1020, "FirmwareVersionMismatch"},
    };
    return keys;
}

// These numbers are a separate space from the HTTP status table: 201 here is
// "ContentAccessDenied", while in httpStatusKeys it is "Created".
const KeyTable &httpClientKeys()
{
    // The network reply's error numbers, and the HTTP workers' own codes.
    static const KeyTable keys = {
        {1, "ConnectionRefused"},
        {2, "ConnectionClosed"},
        {3, "Offline"},
        {4, "ConnectionTimeout"},
        {5, "OperationCancel"},
        {6, "SSLHandshakeFailed"},
        {99, "UnknownNetworkError"},
        {201, "ContentAccessDenied"},
        {202, "ContentOperationNotPermitted"},
        {203, "ContentNotFound"},
        {204, "AuthenticationRequired"},
        {205, "ContentSendFailed"},
        {299, "UnknownContentError"},
        {301, "UnknownProtocol"},
        {302, "InvalidOperation"},
        {399, "ProtocolFailed"},
        {1000, "ReadingFileFailed"},
        {1001, "WritingFileFailed"},
        {1002, "WritingFileNoSpace"},
        {1004, "Nodatareceived"},
        {1005, "AnswerTooLarge"},
    };
    return keys;
}

const KeyTable &httpRequestKeys()
{
    static const KeyTable keys = {
        {CommandId::GetJPEGFile, "GetJPEGFile"},
        {CommandId::GetXMLFile, "GetXMLFile"},
        {CommandId::ApplyScript, "ApplyScript"},
    };
    return keys;
}

const KeyTable &webServiceRequestKeys()
{
    static const KeyTable keys = {
        {CommandId::SetNetworkSettings, "setNetworkSettings"},
        {CommandId::UpdateFirmware, "ProcessFirmwareUpdate"},
        {CommandId::RestartDevice, "RestartDevice"},
        {CommandId::RestoreDevice, "RestoreDevice"},
        {CommandId::GetXMLFileLocation, "GetXMLLocation"},
        {CommandId::GetFirmwareVersion, "GetFirmwareVersion"},
        {CommandId::GetNetworkSettings, "getNetworkSettings"},
    };
    return keys;
}

// An id or code missing from the table gives the empty text, which every caller takes as "no key".
QString keyIn(const KeyTable &table, int code)
{
    const auto found = table.constFind(code);
    return found == table.constEnd() ? QString() : QString::fromLatin1(found.value());
}

// Steps 2 to 4 of every error text: the message of the key, the code in the
// fallback message, the request name in any "%s" left (looked up only then).
template <typename NameOf>
QString fillMessage(TextSection section, const QString &key, int code, NameOf requestName)
{
    // The section decides which table's wording the key reads.
    QString text = tableText(section, key);
    // For the fallback, each "%s" becomes the code: code 999 turns "... %s ..." into "... 999
    // ...". The next test then finds no "%s", so the request name is never looked up.
    if (key == QLatin1String(ErrorTextLookup::UnknownErrorKey))
        text.replace(QLatin1String("%s"), QString::number(code));
    // replace fills every "%s". An id without a name fills them with the empty text.
    if (text.contains(QLatin1String("%s")))
        text.replace(QLatin1String("%s"), requestName());
    return text;
}
} // namespace

// Only the worker codes are consulted here, never the HTTP status table. For example, 4 gives
// "ConnectionTimeout" and 7 gives "UnknownError".
QString ErrorTextLookup::httpErrorKey(int code)
{
    const QString key = keyIn(httpClientKeys(), code);
    return key.isEmpty() ? QString::fromLatin1(UnknownErrorKey) : key;
}

QString ErrorTextLookup::webServiceErrorKey(int code)
{
    // -1 is taken before the range test, so it never reaches the HTTP status look-up.
    if (code == -1)
        return QStringLiteral("Offline");
    // SOAP runtime numbers: code 3 gives kSoapRuntimeKeys[2], "SOAPTAGMISMATCH".
    if (code >= 1 && code <= 46)
        return QString::fromLatin1(kSoapRuntimeKeys[code - 1]);
    // Any other code is tried as an HTTP status: 404 gives "NotFound", while 0 or 600 falls
    // through to "UnknownError".
    const QString key = keyIn(httpStatusKeys(), code);
    return key.isEmpty() ? QString::fromLatin1(UnknownErrorKey) : key;
}

QString ErrorTextLookup::httpRequestKey(int requestId)
{
    return keyIn(httpRequestKeys(), requestId);
}

QString ErrorTextLookup::webServiceRequestKey(int requestId)
{
    return keyIn(webServiceRequestKeys(), requestId);
}

// The empty key is checked first, so an unknown id skips the string table entirely.
QString ErrorTextLookup::httpRequestName(int requestId) const
{
    const QString key = httpRequestKey(requestId);
    return key.isEmpty() ? QString() : tableText(kHttpModule, key);
}

QString ErrorTextLookup::webServiceRequestName(int requestId) const
{
    const QString key = webServiceRequestKey(requestId);
    return key.isEmpty() ? QString() : tableText(kWebServiceModule, key);
}

QString ErrorTextLookup::httpErrorText(int code, int requestId) const
{
    // The lambda captures requestId by reference and runs only if fillMessage still needs a name,
    // within this call.
    return fillMessage(kHttpErrors, httpErrorKey(code), code,
                       [&] { return httpRequestName(requestId); });
}

QString ErrorTextLookup::webServiceErrorText(int code, int requestId) const
{
    return fillMessage(kWebServiceErrors, webServiceErrorKey(code), code,
                       [&] { return webServiceRequestName(requestId); });
}

QString ErrorTextLookup::locationElsewhereText(const QString &host, int requestId) const
{
    // "%s" is replaced with the request name before arg runs. arg then fills the lowest-numbered
    // "%N" marker left in the text with host.
    return tableText(kWebServiceErrors, "LocationElsewhere")
        .replace(QLatin1String("%s"), webServiceRequestName(requestId))
        .arg(host);
}
