#pragma once

#include <QtGlobal>

// How much of an answer a check reads, by the size index the resource stores. The TCP check
// counts its indexes from 0 ("10 KB"), the HTTP check from 1, as its index 0 asks for the
// headers alone; both share the same five sizes. An index beyond the sizes means unlimited:
// the check reads until its time limit or the end of the answer.
namespace ResponseLimit {

// No limit on what is read. What a check keeps is bounded all the same (KeptBytesCeiling).
inline constexpr qint64 Unlimited = -1;

// The TCP size index 0 to 4; 5 and beyond (the editor stores 5) is Unlimited.
qint64 tcp(int sizeIndex);
// The HTTP size index 1 to 5; 6 and beyond is Unlimited. Index 0 (headers only) reads no
// body and has no limit of its own.
qint64 http(int sizeIndex);
inline constexpr int HttpHeadersOnly = 0;
inline constexpr int HttpUnlimitedIndex = 6;

// Whatever the size index, a check keeps at most this much of an answer in memory at a time
// (4 MiB); reading without a limit goes on while what the verdict no longer needs is let go.
inline constexpr qsizetype KeptBytesCeiling = 4 * 1024 * 1024;

} // namespace ResponseLimit
