#pragma once

#include <QByteArray>

// The namespace rules of an answer that the runtime, reading members by
// their local names, does not check itself: the Envelope must be a SOAP 1.1
// or 1.2 one, and the first element of the Body a Fault or an element of the
// service's namespace.
namespace SoapAnswerCheck {

// The most a call reads of an answer, status line and headers included:
// every real answer of the three services is a few kilobytes. A larger one
// fails as an unreadable answer (SoapResult::UnreadableAnswer).
constexpr int MaxAnswerBytes = 1 << 20;

// `received` is everything read from the connection (status lines, headers,
// body). Returns 0 when the answer keeps the rules or is no XML envelope at
// all, 39 for an Envelope in another namespace, 3 for a Body whose first
// element is in another namespace than `serviceNamespace`, and
// SoapResult::UnreadableAnswer for a chunked body that announces a chunk
// larger than MaxAnswerBytes.
int check(const QByteArray &received, const QByteArray &serviceNamespace);

// The body of the last HTTP answer in `received` (interim 1xx answers
// skipped, chunked transfer undone). False, with `body` left empty, when a
// chunk announces more than MaxAnswerBytes.
bool httpBody(const QByteArray &received, QByteArray *body);

} // namespace SoapAnswerCheck
