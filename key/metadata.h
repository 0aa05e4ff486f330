#pragma once

#include <QString>

#include <optional>
#include <vector>

// One field of a file's metadata, as the image library reads it.
struct MetadataField {
    QString key;  // the library's name of the field, such as "Exif.Photo.DateTimeOriginal"
    std::optional<double> number;  // a number field's (first) value
    QString text;  // the value as text, cut at kMaxFieldText characters
    bool isText = false;  // a field of free text, where a name could be written
};

// The metadata of JPEG, TIFF, PNG, WebP, HEIC, the common raw formats and the other formats the
// library knows: Exif, IPTC, XMP and the comment. Only the parts that hold metadata are read.
namespace Metadata {

constexpr int kMaxFieldText = 4096;

// Sets the library up for reading on several threads; once, before any read().
void initialize();

struct Result {
    std::vector<MetadataField> fields;  // empty for a format the library does not know
    bool readable = true;  // false when the library could not read the file's metadata
};

// The metadata of the regular file open for reading as `fd`; the file is never changed.
[[nodiscard]] Result read(int fd);

}  // namespace Metadata
