#include "device/soap/SoapResult.h"

#include "stdsoap2.h"

#include <cstring>

namespace SoapResult {

static_assert(UnreadableAnswer == SOAP_SYNTAX_ERROR, "an unreadable answer is a syntax error");

int fromFaultCode(const char *faultCode)
{
    if (!faultCode)
        return SOAP_FAULT;
    const char *colon = std::strrchr(faultCode, ':');
    const char *local = colon ? colon + 1 : faultCode;
    if (!std::strcmp(local, "Client") || !std::strcmp(local, "Sender"))
        return SOAP_CLI_FAULT;
    if (!std::strcmp(local, "Server") || !std::strcmp(local, "Receiver"))
        return SOAP_SVR_FAULT;
    if (!std::strcmp(local, "MustUnderstand"))
        return SOAP_MUSTUNDERSTAND;
    if (!std::strcmp(local, "VersionMismatch"))
        return SOAP_VERSIONMISMATCH;
    return SOAP_FAULT;
}

int translateRuntimeNumber(int result)
{
    // Numbers the error texts know under another name; the newer runtime's
    // errors without an older name go to the nearest one.
    switch (result) {
    case SOAP_PATCH_METHOD:
        return 19; // an HTTP method that is not supported
    case SOAP_DEL_METHOD:
        return 17;
    case SOAP_PATTERN:
    case SOAP_FIXED:
    case SOAP_EMPTY:
        return SOAP_TYPE; // a value that does not fit its type
    case SOAP_FD_EXCEEDED:
        return 46;
    case SOAP_UTF_ERROR:
    case SOAP_LEVEL:
    case SOAP_END_TAG:
        return SOAP_SYNTAX_ERROR;
    case SOAP_NTLM_ERROR:
        return SOAP_HTTP_ERROR;
    default:
        break;
    }
    if (result >= 0 && result <= 45)
        return result;
    if (result >= 100 && result <= 599)
        return result; // an HTTP status
    if (result == SOAP_EOF)
        return -1;
    return SOAP_FATAL_ERROR; // anything else the runtime may report
}

namespace {
bool isFaultResult(int result)
{
    return result == SOAP_CLI_FAULT || result == SOAP_SVR_FAULT || result == SOAP_MUSTUNDERSTAND ||
           result == SOAP_VERSIONMISMATCH || result == SOAP_FAULT;
}
} // namespace

int adapt(struct soap *context, int result)
{
    if (result == SOAP_OK)
        return 0;
    if (!context)
        return SOAP_EOM;
    if (isFaultResult(result) && context->fault) {
        const char **code = soap_faultcode(context);
        if (code && *code)
            return fromFaultCode(*code);
    }
    // The first element of the answer was no SOAP Envelope (the runtime
    // stopped at the top level, where its last tag is that element): an
    // Envelope in another namespace is a version mismatch, anything else
    // leaves the HTTP status.
    if (result == SOAP_TAG_MISMATCH && !context->fault && context->level == 0) {
        const char *colon = std::strrchr(context->tag, ':');
        const char *local = colon ? colon + 1 : context->tag;
        if (!std::strcmp(local, "Envelope"))
            return SOAP_VERSIONMISMATCH;
        if (context->status >= 100 && context->status <= 599)
            return context->status;
    }
    // A 200 answer whose Body holds neither the response nor a Fault: the
    // runtime looked for a Fault (and noted one of its own) and hands back the
    // status; the older runtime said tag mismatch. A body that is not XML
    // never gets that far and stays 200.
    if (result == 200 && context->fault)
        return SOAP_TAG_MISMATCH;
    return translateRuntimeNumber(result);
}

} // namespace SoapResult
