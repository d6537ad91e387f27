#pragma once

// File names made from a template the user writes (option "文件名模板"), instead of the plain
// <caption><position>. A template is text with fields in braces:
//     {标题}      the caption           {序号}     the position    {序号:03}  the position, 3
//     digits {网站}      the host folder       {网页标题} the title of the page the picture was
//     found on {原文件名}  the last segment of the picture's address, without its extension {日期}
//     the day of the download, YYYY-MM-DD               {/}        a sub-folder
// "{网页标题}{/}{序号:03}" gives one folder per page inside the host folder, pictures 001.jpg ...
// The extension is added as to every name. The fields have English names too: {caption}
// {position} {position:03} {site} {page title} {file name} {date}.
//
// Each part between two {/} (and the file name after the last) is made safe as a caption is:
// separators and characters a name may not hold become "_", and so do its leading dots, so no
// field's content can add a folder, climb out with "..", or hide a file. Each part is cut to the
// longest name a folder may hold. An empty template means the plain name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "download/local_path.h"
#include "pictures/picture_list.h"

namespace vantrel::download {

class NameTemplate {
  public:
    // An empty template (the plain name).
    NameTemplate() = default;
    // Parses `text`; a malformed one (an unknown field, a brace left open) is empty, with Error()
    // saying why.
    explicit NameTemplate(std::string_view text);

    enum class Error {
        None,
        UnknownField,  // ErrorPart() is the field, braces included
        OpenBrace,     // a "{" that no "}" closes; ErrorPart() is what follows it
    };

    bool Empty() const { return pieces_.empty(); }
    Error Fault() const { return error_; }
    const std::string& ErrorPart() const { return errorPart_; }
    bool UsesDate() const { return usesDate_; }

    struct Fields {
        std::string_view caption;
        std::size_t position = 0;
        std::string_view site;       // the host folder's name
        std::string_view pageTitle;  // empty when unknown
        std::string_view address;    // the picture's absolute address
        std::string_view date;       // YYYY-MM-DD
    };
    struct Name {
        std::vector<std::string> folders;  // sub-folders inside the host folder, outermost first
        std::string fileName;              // with ".jpg"
    };
    // The name of one picture. Not for an empty template.
    Name Apply(const Fields& fields) const;

  private:
    enum class Field { Text, Caption, Position, Site, PageTitle, OriginalName, Date, Folder };
    struct Piece {
        Field field = Field::Text;
        std::string text;  // Text only
        int width = 0;     // Position: zero-padded to this many digits
    };
    std::vector<Piece> pieces_;
    Error error_ = Error::None;
    std::string errorPart_;
    bool usesDate_ = false;
};

// The file name of the record's picture at `position`, fetched from `address`: the plain name for
// an empty template; else the template's, whose sub-folders are made inside `folder` (left not
// ready when one cannot be made).
std::string NamePicture(const NameTemplate& nameTemplate, FolderResult& folder,
                        std::size_t position, const pictures::PictureRecord& record,
                        std::string_view address);

// The last segment of an address's path, without query, fragment and extension:
// "http://a.test/x/photo.big.jpg?s=1" gives "photo.big". Percent escapes are read back
// ("%E5%9B%BE.jpg" gives "图") when they make text of the system's code page.
std::string OriginalFileName(std::string_view address);
// Today's local date as YYYY-MM-DD.
std::string TodayText();

}  // namespace vantrel::download
