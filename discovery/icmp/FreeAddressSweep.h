#pragma once

#include "discovery/icmp/IcmpProbers.h"

#include <QStringList>

#include <functional>

// Which addresses the free-address sweep probes, when, and the order of its
// answer: the same answer as probing one address after another, with up to
// `maxInFlight` addresses probed at once.
namespace FreeAddressSweep {

// The addresses prefix|startOctet .. prefix|endOctet that do not answer, in
// ascending order, at most `count`. .0, .1 and .255 are never probed nor
// listed. An address is probed only while the free addresses found so far,
// together with the addresses still being probed, are fewer than `count`, so
// exactly the addresses that probing one at a time would reach are probed.
// An address `taken` names is neither probed nor listed, as if it answered:
// the next free ones are offered instead. `taken` is asked once per address,
// in the calling thread, and must not wait.
QStringList run(quint32 prefix, quint32 startOctet, quint32 endOctet, int count, int maxInFlight,
                IcmpProbers::Prober &prober, const std::function<bool(quint32)> &taken = {});

} // namespace FreeAddressSweep
