/*
 * Converts message text to the byte encoding of an SMS gateway by way of iconv. One table links
 * the names stored in the preferences to iconv's names, and both the lookup and the list of
 * offered names are built from it, so the two cannot drift apart. The text goes in as UTF-8 and is
 * converted in pieces through a small buffer, with a question mark put in wherever iconv rejects a
 * character.
 */
#include "notify/SmsEncoding.h"

#include <QStringList>

#include <iconv.h>

#include <array>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

struct Encoding
{
    const char* storedName;
    const char* iconvName; // explicit byte order: plain "UTF-16" would write a BOM
};

constexpr std::array<Encoding, 14> kEncodings = {{
    {"UTF-8", "UTF-8"},
    {"UTF-16LE", "UTF-16LE"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-32LE", "UTF-32LE"},
    {"UTF-32BE", "UTF-32BE"},
    {"Latin-1 (ISO 8859-1)", "ISO-8859-1"},
    {"Latin-2 (ISO 8859-2)", "ISO-8859-2"},
    {"Latin-3 (ISO 8859-3)", "ISO-8859-3"},
    {"Latin-4 (ISO 8859-4)", "ISO-8859-4"},
    {"Latin-5 (ISO 8859-9)", "ISO-8859-9"},
    {"Latin-6 (ISO 8859-10)", "ISO-8859-10"},
    {"Latin-7 (ISO 8859-13)", "ISO-8859-13"},
    {"Latin-8 (ISO 8859-14)", "ISO-8859-14"},
    {"Latin-9 (ISO 8859-15)", "ISO-8859-15"},
}};

// Bytes of the UTF-8 sequence that begins with `lead`.
int sequenceLength(unsigned char lead)
{
    // Expects a lead byte of valid UTF-8, not a continuation byte: 0x41 gives 1, 0xC3 gives 2,
    // 0xE2 gives 3 and 0xF0 gives 4.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 4;
}

std::optional<QByteArray> throughIconv(const QByteArray& utf8, const char* target)
{
    iconv_t converter = iconv_open(target, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // "?" in the target encoding, for characters it lacks.
    const auto question = [&] {
        // Converted once up front, since its size depends on the target: one byte in Latin-1, two
        // in UTF-16LE (3F 00), four in UTF-32.
        char in[] = "?";
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        return QByteArray(out, static_cast<qsizetype>(sizeof out - outLeft));
    }();

    QByteArray result;
    // iconv wants a pointer to non-const characters; data() on this copy detaches it, so the
    // caller's bytes stay untouched.
    QByteArray input = utf8;
    char* inPtr = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    std::array<char, 256> buffer{};
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        // Whatever was converted is kept before the error is examined, because iconv also fills
        // the buffer on calls that fail.
        result.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        if (done != static_cast<size_t>(-1))
            break;
        // The buffer is full, not the input bad: 300 ASCII characters in UTF-16LE make 600 bytes
        // and take three rounds of 256, 256 and 88.
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ)
            break; // an incomplete sequence cannot come from a QString's UTF-8
        result += question;
        // iconv leaves the pointer at the rejected character, so the whole sequence must be
        // skipped. A euro sign (E2 82 AC) bound for ISO 8859-1 skips 3 bytes and yields one "?",
        // not three.
        const size_t skip = std::min<size_t>(
            inLeft, static_cast<size_t>(sequenceLength(static_cast<unsigned char>(*inPtr))));
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(converter);
    return result;
}

} // namespace

namespace SmsEncoding {

std::optional<QByteArray> convert(const QString& text, const QString& storedName)
{
    for (const Encoding& encoding : kEncodings) {
        if (storedName.compare(QLatin1String(encoding.storedName), Qt::CaseInsensitive) == 0)
            return throughIconv(text.toUtf8(), encoding.iconvName);
    }
    return std::nullopt;
}

const QStringList& names()
{
    static const QStringList list = [] {
        QStringList all;
        for (const Encoding& encoding : kEncodings)
            all.append(QLatin1String(encoding.storedName));
        return all;
    }();
    return list;
}

} // namespace SmsEncoding
