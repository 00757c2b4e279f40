/*
 * Turns a stored size index into a byte limit through one shared table; an index outside it,
 * negative ones included, gives Unlimited.
 */
#include "checks/ResponseLimit.h"

#include <iterator>

namespace {

// "10 KB" to "512 KB"; a kilobyte is 1024 bytes.
constexpr qint64 kSizes[] = {10240, 51200, 102400, 256000, 524288};

qint64 sizeAt(int position)
{
    if (position < 0 || position >= int(std::size(kSizes)))
        return ResponseLimit::Unlimited;
    return kSizes[position];
}

} // namespace

namespace ResponseLimit {

qint64 tcp(int sizeIndex)
{
    return sizeAt(sizeIndex);
}

qint64 http(int sizeIndex)
{
    // Index 1 reads position 0, 10240 bytes; index 6 reads position 5, past the table.
    return sizeIndex < 1 ? Unlimited : sizeAt(sizeIndex - 1);
}

} // namespace ResponseLimit
