#pragma once

// What is left of a large picture whose body was cut short (a reset, a stall past the limit): its
// temporary is kept beside the picture's name, so that the next fetch of the same record, a retry
// in the same run or a run of a later start, asks only for the rest. The kept file holds the bytes
// received, followed by a short trailer with the address they came from, the validator of the
// answer (sent back as If-Range, so that a changed picture is sent whole) and the whole length.
//
// A kept file is named after the picture's address and its folder, so that a record has at most
// one and two records never share one. Taking it over renames it to a temporary of this process,
// so two fetches never continue the same file. A kept file is no picture: it takes the picture's
// name only once the rest came and the whole is complete. Kept files older than a day are removed
// with the stale temporaries (temporary_files.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "download/local_path.h"
#include "text/atomic_file.h"

namespace vantrel::download {

// A kept part taken over by a fetch: open to append the rest.
struct KeptPart {
    text::PendingFile file;
    std::uint64_t length = 0;  // bytes of the picture held
    std::string validator;     // sent as If-Range
    long long total = -1;      // the whole picture's length; -1 when the first answer gave none
    std::string head;          // the picture's first bytes (up to kSniffBytes)
};

// The name of the kept part of the record with the address `recordAddress` (as the list holds it)
// whose picture's folder is `folderPath`.
std::string KeptPartName(std::string_view recordAddress, std::string_view folderPath);
// Whether a file name is one that KeptPartName makes.
bool IsKeptPartName(std::string_view name);
// The records of a list, to tell the kept parts of records no longer in it.
class KeptPartOwners {
  public:
    explicit KeptPartOwners(const std::vector<std::string>& recordAddresses);
    // Whether a kept part's name (IsKeptPartName) is that of one of the records.
    bool Owns(std::string_view name) const;
    // Whether a part was found that one of the records owns (the cleanup of a run's start asks
    // about every part it leaves).
    bool OwnedAny() const { return ownedAny_; }

  private:
    std::unordered_set<std::string> keys_;
    mutable bool ownedAny_ = false;
};

// How many parts this process has kept so far. A run that found none of its records' parts at its
// start, and sees no part kept since, has none to claim: its fetches do not look for one.
std::uint64_t KeptPartsSoFar();

// The validator of an answer, for If-Range: its strong ETag, else its Last-Modified; empty when it
// has neither (such a picture cannot be continued safely, so its part is not kept).
std::string ResumeValidator(std::string_view rawHeaders);

// The request lines that ask for the rest of the part.
std::string ResumeRequestLines(const KeptPart& part);
// Whether an answer's raw headers say its body is exactly the rest of the part: a Content-Range
// from the part's length to the end of a whole of the length known (when one is), under the
// part's validator when the answer names one of its kind.
bool ContinuesPart(std::string_view rawHeaders, const KeptPart& part);

// Where a record's part is kept: the record's address as the list holds it, the address its
// picture is fetched from and the picture's folder.
struct PartPlace {
    std::string recordAddress;
    std::string url;
    FolderResult folder;
};

// Takes over the kept part of the record to be named `fileName`; none when there is none, or it
// is damaged or came from another address (then it is removed).
std::optional<KeptPart> ClaimKeptPart(const PartPlace& place, const std::string& fileName);
// Keeps what `file` holds as the record's part, replacing an older one; false when it could not
// be kept (the file is removed then).
bool KeepPart(text::PendingFile file, const PartPlace& place, std::string_view validator,
              long long total);

}  // namespace vantrel::download
