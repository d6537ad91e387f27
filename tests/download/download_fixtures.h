#pragma once

// Shared pieces of the download tests: a temporary root that removes itself, file helpers and a
// window that records what a run asks of it.

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "pictures/picture_list.h"
#include "text/text.h"

namespace vantrel::download::testing {

namespace fs = std::filesystem;

class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-dl-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempRoot() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

// Every byte value, so that a text-mode or truncating write shows; `seed` makes pictures differ.
inline std::string PictureBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

// A moment as HTTP writes it ("Wed, 21 Oct 2015 07:28:00 GMT").
inline std::string HttpDate(std::time_t when) {
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry below `folder`, relative to it and sorted ("a", "a/b.jpg").
inline std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Lexically: a symbolic link shows under its own name, not where it leads.
        entries.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Records every call as a line of text; the page address, the delay and the parallelism can be
// changed at any time, also from inside a fetch.
class RecordingWindow : public DownloadWindow {
  public:
    explicit RecordingWindow(pictures::PictureList& list,
                             std::string page = "http://pics.test/gallery.html",
                             std::string delay = "0")
        : list_(list), page_(std::move(page)), delay_(std::move(delay)) {}

    // The delay is kept as the text of its box and read the way the window reads it.
    std::int64_t DelayMs() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++delayReads_;
        return text::LeadingInteger(delay_, text::CodePage::Utf8);
    }
    std::string CurrentPageAddress() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return page_;
    }
    void ShowProgress() override { Record("show"); }
    void SetProgressMaximum(std::size_t maximum) override {
        Record("max " + std::to_string(maximum));
    }
    void SetProgressPosition(std::size_t position) override {
        Record("pos " + std::to_string(position));
    }
    void HideProgress() override { Record("hide"); }
    void OpenFolder(const std::string& path) override { Record("open " + path); }
    void RefreshPictureView() override {
        const std::string label = pictures::PictureCountText(list_.Counts());
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = label;
        events_.push_back("refresh");
        changed_.notify_all();
    }
    // Kept apart from the events, which tests compare whole.
    void ReportPicture(const PictureReport& report) override {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(report);
    }

    void SetPage(std::string page) {
        std::lock_guard<std::mutex> lock(mutex_);
        page_ = std::move(page);
    }
    void SetParallelism(Parallelism parallelism) {
        std::lock_guard<std::mutex> lock(mutex_);
        parallelism_ = parallelism;
    }
    // The settings a run takes as the user's choices and the parallelism stand now, as the window
    // fills them when a run starts.
    RunSettings Settings(std::string root, int timeLimitSeconds = 0, FetchFunction fetch = {}) {
        RunSettings settings{std::move(root), timeLimitSeconds, std::move(fetch)};
        std::lock_guard<std::mutex> lock(mutex_);
        settings.choices = choices;
        settings.parallelism = parallelism_;
        return settings;
    }
    RunChoices choices;  // set before a run starts
    void SetDelay(std::string delay) {
        std::lock_guard<std::mutex> lock(mutex_);
        delay_ = std::move(delay);
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string Label() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return label_;
    }
    int DelayReads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return delayReads_;
    }
    std::vector<PictureReport> Reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

  private:
    void Record(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    pictures::PictureList& list_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string page_;
    std::string delay_;
    std::vector<std::string> events_;
    std::string label_;
    int delayReads_ = 0;
    Parallelism parallelism_;
    std::vector<PictureReport> reports_;
};

}  // namespace vantrel::download::testing
