#pragma once

struct soap;

// Turns the result of a call on the installed runtime into the codes the rest
// of the program knows: 0, the runtime error numbers 1 to 46 as the error
// texts name them, -1 for a connection ended or timed out, and HTTP status
// numbers.
namespace SoapResult {

// An answer the program does not take: larger than it reads
// (SoapAnswerCheck::MaxAnswerBytes), with a chunk size beyond that, or a value
// that cannot be what it fills. The runtime's syntax error number ("the
// device's answer is malformed").
constexpr int UnreadableAnswer = 5;

// `result` is what the proxy operation returned on `context`.
int adapt(struct soap *context, int result);

// The fault rule alone: the code of a received Fault, by its local name
// whatever its prefix or SOAP version.
int fromFaultCode(const char *faultCode);

// A runtime error number whose name differs from the error texts' numbering
// translated by name; other numbers unchanged.
int translateRuntimeNumber(int result);

} // namespace SoapResult
