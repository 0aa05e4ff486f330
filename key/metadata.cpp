/*
 * Reads the metadata of an open image file into a flat list of key, number and text fields through
 * Exiv2. initialize() sets the library's process-wide state and must come before the first read().
 * read() opens the file by its descriptor, then passes the Exif, IPTC and XMP entries in turn to
 * add(), which sorts them by type into numbers and free text and drops the rest. A failure while
 * reading ends in one result: no fields, and readable set to false.
 */
#include "key/metadata.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Shared by all threads: the library's XMP parser is not thread-safe by itself and takes this lock
// through lockXmp.
std::mutex xmpLock;

void lockXmp(void* /*data*/, bool lock)
{
    if (lock)
        xmpLock.lock();
    else
        xmpLock.unlock();
}

// The cut is made in bytes, before decoding, so the text never passes kMaxFieldText characters but
// can hold fewer when it is not plain ASCII.
[[nodiscard]] QString textOf(const std::string& value)
{
    return QString::fromUtf8(value.data(),
                             static_cast<qsizetype>(std::min<size_t>(
                                 value.size(), static_cast<size_t>(Metadata::kMaxFieldText))));
}

[[nodiscard]] bool isNumberType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

[[nodiscard]] bool isTextType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::date:
    case Exiv2::time:
    case Exiv2::comment:
    case Exiv2::xmpText:
    case Exiv2::xmpAlt:
    case Exiv2::xmpBag:
    case Exiv2::xmpSeq:
    case Exiv2::langAlt:
        return true;
    default:
        return false;
    }
}

// One field; nothing for a block of bytes (a maker note, a thumbnail, a profile).
void add(const Exiv2::Metadatum& datum, std::vector<MetadataField>& out)
{
    const Exiv2::TypeId type = datum.typeId();
    MetadataField field;
    field.key = QString::fromStdString(datum.key());
    // A number field without values matches neither this branch nor the text one, so it is
    // dropped.
    if (isNumberType(type) && datum.count() > 0) {
        // Windows' title, comment, author, keywords and subject: UCS-2 bytes, shown as text.
        if (type == Exiv2::unsignedByte && datum.tagName().rfind("XP", 0) == 0) {
            // toString() would give the bytes as a list of numbers; print() decodes them.
            field.text = textOf(datum.print());
            field.isText = true;
        } else if (datum.count() > 64) {
            return;
        } else {
            const double value = datum.toFloat(0);
            // An infinite value or a NaN leaves `number` unset, while the text is still kept.
            if (std::isfinite(value))
                field.number = value;
            field.text = textOf(datum.toString());
        }
    } else if (isTextType(type)) {
        field.text = textOf(type == Exiv2::comment ? datum.print() : datum.toString());
        field.isText = true;
    } else {
        return;
    }
    out.push_back(std::move(field));
}

}  // namespace

namespace Metadata {

void initialize()
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Must run before threads start reading, since setting the parser up is not itself guarded by
    // the lock.
    Exiv2::XmpParser::initialize(lockXmp, nullptr);
    Exiv2::enableBMFF(true);
}

Result read(int fd)
{
    Result result;
    // The open file itself, however its name changes meanwhile; the library opens it for
    // reading only.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        // An unknown format is no failure: the fields stay empty and `readable` stays true.
        if (Exiv2::ImageFactory::getType(path) == Exiv2::ImageType::none)
            return result;
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path, false).release());
        image->readMetadata();
        for (const Exiv2::Exifdatum& datum : image->exifData())
            add(datum, result.fields);
        for (const Exiv2::Iptcdatum& datum : image->iptcData())
            add(datum, result.fields);
        for (const Exiv2::Xmpdatum& datum : image->xmpData())
            add(datum, result.fields);
        if (!image->comment().empty()) {
            MetadataField comment;
            comment.key = QStringLiteral("Comment");
            comment.text = textOf(image->comment());
            comment.isText = true;
            result.fields.push_back(std::move(comment));
        }
    } catch (const std::exception&) {
        // The library's errors, and any other failure on a file it could not take.
        result.fields.clear();
        // Fields gathered before the exception are thrown away, so a caller never takes half of
        // the metadata for the whole.
        result.readable = false;
    }
    return result;
}

}  // namespace Metadata
