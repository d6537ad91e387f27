#pragma once

// The options: every behaviour beyond the window definition's own is an option whose default is
// the program's plain behaviour, kept in img.ini in the section "选项", one key per option,
// written whenever it changes and read at start. A missing, malformed or out-of-range value reads
// as the default, silently.
//
// Adding an option is one line in kOptionTable below: key, label, default, range for numbers,
// an optional tip, and the group whose heading it stands under, with the label and the tip marked
// VANTREL_TEXT for the translation tools, e.g.
//
//     BoolOption("网页载入完即取", VANTREL_TEXT("网页载入完即取"), false,
//                VANTREL_TEXT("tool tip"))
//         .In(OptionGroup::Capture),
//     IntOption("安静时间", VANTREL_TEXT("安静时间(毫秒)"), 300, 0, 60000)
//         .In(OptionGroup::Capture),
//     TextOption("文件名前缀", VANTREL_TEXT("文件名前缀"), "")
//         .In(OptionGroup::Files),
//     FolderOption("保存到", VANTREL_TEXT("保存到"))
//         .In(OptionGroup::Files),
//     ChoiceOption("界面语言", VANTREL_TEXT("界面语言"), kLanguages)
//         .In(OptionGroup::Window),  // the first choice is the default
//
// and its English in translations/vantrel_en.ts (`cmake --build build --target
// update_translations` adds the new texts there, for the English to be filled in).
//
// The page "选项" and the dialog "在窗口中打开…" then show it under its group's heading (a check
// box for a boolean, a small edit box otherwise, with a folder chooser for a folder, a drop-down
// list for a choice); a row without a group stands under "其他" at the end. Code reads it through a
// key checked when it compiles:
//
//     if (options.Get(BoolKey("网页载入完即取"))) ...
//     options.Get(IntKey("安静时间"));  // a name not in the table, or of another kind, fails to
//                                       // compile

#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/profile.h"

// A text of the window written in this Qt-free table: the program sees the text itself, and the
// translation tools read the mark as QT_TR_NOOP (src/app/CMakeLists.txt tells them so), in the
// context kOptionTextContext. The labels and tips of the options and the group headings are
// written once, here.
#define VANTREL_TEXT(text) text

namespace vantrel::app {

// The translation context of the texts marked VANTREL_TEXT: the namespace they stand in.
inline constexpr const char* kOptionTextContext = "vantrel::app";

enum class OptionKind {
    Boolean,  // check box; stored as "1" or "0"
    Integer,  // small edit box; a whole decimal number within [minimum, maximum]
    Text,     // edit box; any text, stored as typed
    Folder,   // edit box with a chooser; empty (the default) or an absolute path
    Choice,   // drop-down list; one of a fixed set of texts, stored as that text
};

// The headings the options stand under, in the order of the page.
enum class OptionGroup {
    Capture,   // "抓取": what a capture and a crawl take from a page
    Download,  // "下载方式": how pictures are fetched
    Files,     // "文件": where and under which names they are saved, what was saved before
    Session,   // "浏览器会话": what is kept of the browser and the list across starts
    Window,    // "窗口": the window itself
    Other,     // "其他": a row that names no group
};

inline constexpr OptionGroup kOptionGroups[] = {OptionGroup::Capture, OptionGroup::Download,
                                                OptionGroup::Files,   OptionGroup::Session,
                                                OptionGroup::Window,  OptionGroup::Other};

// The headings of the groups, in the window definition's language, in the order of OptionGroup.
inline constexpr const char* kOptionGroupHeadings[] = {
    VANTREL_TEXT("抓取"),       VANTREL_TEXT("下载方式"), VANTREL_TEXT("文件"),
    VANTREL_TEXT("浏览器会话"), VANTREL_TEXT("窗口"),     VANTREL_TEXT("其他")};

constexpr std::string_view OptionGroupHeading(OptionGroup group) {
    return kOptionGroupHeadings[static_cast<std::size_t>(group)];
}

// Where the option is edited.
enum class OptionPlace {
    OptionsPage,  // a row of the page "选项"
    OwnControl,   // a control of the window definition that shows and edits it (编辑框2 ...)
};

struct OptionEntry {
    std::string_view key;    // the key in section "选项"
    std::string_view label;  // the text beside its control
    OptionKind kind = OptionKind::Boolean;
    std::string_view defaultText;  // texts and folders
    long long defaultNumber = 0;   // booleans (0 or 1) and integers
    long long minimum = 0;         // integers only
    long long maximum = 0;
    OptionPlace place = OptionPlace::OptionsPage;
    std::string_view tip;  // shown when the pointer rests on the control; may be empty
    std::span<const std::string_view> choices = {};  // choices only, in the order of the list
    OptionGroup group = OptionGroup::Other;          // the heading it stands under

    // The same option, edited by a control of its own instead of a row on the page.
    constexpr OptionEntry InOwnControl() const {
        OptionEntry entry = *this;
        entry.place = OptionPlace::OwnControl;
        return entry;
    }
    // The same option under the heading of `heading`.
    constexpr OptionEntry In(OptionGroup heading) const {
        OptionEntry entry = *this;
        entry.group = heading;
        return entry;
    }
};

constexpr OptionEntry BoolOption(std::string_view key, std::string_view label, bool byDefault,
                                 std::string_view tip = {}) {
    return {key, label, OptionKind::Boolean,      {}, byDefault ? 1 : 0,
            0,   1,     OptionPlace::OptionsPage, tip};
}
constexpr OptionEntry IntOption(std::string_view key, std::string_view label, long long byDefault,
                                long long minimum, long long maximum, std::string_view tip = {}) {
    return {key,     label,   OptionKind::Integer,      {}, byDefault,
            minimum, maximum, OptionPlace::OptionsPage, tip};
}
constexpr OptionEntry TextOption(std::string_view key, std::string_view label,
                                 std::string_view byDefault, std::string_view tip = {}) {
    return {key, label, OptionKind::Text, byDefault, 0, 0, 0, OptionPlace::OptionsPage, tip};
}
// Empty by default: the program's own choice of folder.
constexpr OptionEntry FolderOption(std::string_view key, std::string_view label,
                                   std::string_view tip = {}) {
    return {key, label, OptionKind::Folder, {}, 0, 0, 0, OptionPlace::OptionsPage, tip};
}

// One of `choices`, the first by default.
constexpr OptionEntry ChoiceOption(std::string_view key, std::string_view label,
                                   std::span<const std::string_view> choices,
                                   std::string_view tip = {}) {
    return {key,
            label,
            OptionKind::Choice,
            choices.empty() ? std::string_view() : choices[0],
            0,
            0,
            0,
            OptionPlace::OptionsPage,
            tip,
            choices};
}

// The languages of the window; the texts of the window definition are the first.
inline constexpr std::string_view kLanguageChoices[] = {"中文", "English"};

// Every option of the program, in the order of the page.
inline constexpr OptionEntry kOptionTable[] = {
    // The two boxes of the tab "设置".
    TextOption("编辑框2", VANTREL_TEXT("只保存地址包含"), "",
               VANTREL_TEXT("只保存地址中含有其中一个词的图片；词之间用空格隔开，不分大小写"))
        .InOwnControl()
        .In(OptionGroup::Capture),
    TextOption("编辑框5", VANTREL_TEXT("需要去除了文字"), "",
               VANTREL_TEXT("从每张图片的文件名中去掉这段文字"))
        .InOwnControl()
        .In(OptionGroup::Capture),
    ChoiceOption("界面语言", VANTREL_TEXT("界面语言"), kLanguageChoices,
                 VANTREL_TEXT("窗口文字的语言，下次启动时生效"))
        .In(OptionGroup::Window),
    FolderOption(
        "保存到", VANTREL_TEXT("保存到"),
        VANTREL_TEXT("图片保存在这个文件夹里以网站命名的文件夹中；空着则保存在程序自己选的地方。"
                     "从下一次下载起生效"))
        .In(OptionGroup::Files),
    // The capture.
    BoolOption(
        "取真实图片地址", VANTREL_TEXT("取真实图片地址"), false,
        VANTREL_TEXT(
            "懒加载的图片取 data-src 等属性中的真实地址，多尺寸的图片（srcset）取最大的一张，"
            "背景图片也一并列出；不列出 data: 地址"))
        .In(OptionGroup::Capture),
    BoolOption(
        "网页载入完即取", VANTREL_TEXT("网页载入完即取"), false,
        VANTREL_TEXT(
            "网页载入完成、约200毫秒没有新的网络请求后立即抓取；网页打开时间只作为最长的等待"))
        .In(OptionGroup::Capture),
    // The download.
    BoolOption(
        "按内容定扩展名", VANTREL_TEXT("按内容定扩展名"), false,
        VANTREL_TEXT(
            "按图片内容(JPEG、PNG、GIF、WebP、AVIF、BMP、SVG)或其类型定文件扩展名；否则一律 .jpg"))
        .In(OptionGroup::Files),
    BoolOption("跳过已下载过的图片", VANTREL_TEXT("跳过已下载过的图片"), false,
               VANTREL_TEXT("记下每张保存过的图片地址；再遇到时，只要文件还在就不再下载"))
        .In(OptionGroup::Files),
    IntOption(
        "失败重试次数", VANTREL_TEXT("失败重试次数"), 0, 0, 10,
        VANTREL_TEXT(
            "下载失败的图片在本次下载中再试几次，间隔 1、2、4… 秒(最多 60 秒)；404、410 不重试"))
        .In(OptionGroup::Download),
    BoolOption(
        "超时只算停顿", VANTREL_TEXT("超时只算停顿"), false,
        VANTREL_TEXT(
            "下载限时只计算收不到数据的时间：停顿超过限时才放弃，数据一直在来就继续(最多 1 小时)"))
        .In(OptionGroup::Download),
    // Fetches in flight at once during a download; 1 fetches one picture after another.
    IntOption("同时下载数", VANTREL_TEXT("同时下载数"), 1, 1, 32,
              VANTREL_TEXT("同时下载的图片数；1 为一张接一张下载。下载延时在同时下载时按网站计算"))
        .In(OptionGroup::Download),
    IntOption("每个网站最多", VANTREL_TEXT("每个网站最多"), 2, 1, 32,
              VANTREL_TEXT("同时下载时，同一网站最多同时下载的图片数"))
        .In(OptionGroup::Download),
    BoolOption("启动时恢复待下载图片", VANTREL_TEXT("启动时恢复待下载图片"), false,
               VANTREL_TEXT("关闭时记下还没下载的图片，下次启动时放回列表"))
        .In(OptionGroup::Session),
    // What a picture request says of where it comes from.
    BoolOption("来源网页作Referer", VANTREL_TEXT("来源网页作Referer"), false,
               VANTREL_TEXT("下载图片时把发现图片的网页地址作为Referer发送，而不是图片自己的地址"))
        .In(OptionGroup::Download),
    BoolOption("下载用浏览器标识", VANTREL_TEXT("下载用浏览器标识"), false,
               VANTREL_TEXT("下载图片时发送内置浏览器的User-Agent，而不是固定的标识"))
        .In(OptionGroup::Session),
    // Tells the desktop when a long job ends while the window is in the background.
    BoolOption("完成时通知", VANTREL_TEXT("完成时通知"), false,
               VANTREL_TEXT("下载或翻页抓取用了10秒以上、结束时窗口不在前台，就发一条桌面通知；"
                            "下载时任务栏图标显示进度"))
        .In(OptionGroup::Window),
    // What a saved picture is called, and what it keeps of where it came from.
    TextOption("文件名模板", VANTREL_TEXT("文件名模板"), "",
               VANTREL_TEXT(
                   "空着则为标题加序号。可用 {标题} {序号} {序号:03} {网站} {网页标题} {原文件名} "
                   "{日期}，{/} 分出子文件夹；扩展名照常添加"))
        .In(OptionGroup::Files),
    BoolOption(
        "记录来源", VANTREL_TEXT("记录来源"), false,
        VANTREL_TEXT("在每张保存的图片上记下图片地址和来源网页(扩展属性 user.xdg.origin.url、"
                     "user.xdg.referrer.url)，并在网站文件夹的 vantrel-sources.tsv 中记一行"))
        .In(OptionGroup::Files),
    // What is known of a picture before its download, and the limits on it.
    BoolOption("显示图片信息", VANTREL_TEXT("显示图片信息"), false,
               VANTREL_TEXT("在图片列表中显示每张图片的尺寸、大小、类型和小预览；这些在抓取后从网上"
                            "读取图片开头得知"))
        .In(OptionGroup::Capture),
    IntOption("最小宽度", VANTREL_TEXT("最小宽度"), 0, 0, 100000,
              VANTREL_TEXT("宽度小于此值(像素)的图片不列出；0 为不限"))
        .In(OptionGroup::Capture),
    IntOption("最小高度", VANTREL_TEXT("最小高度"), 0, 0, 100000,
              VANTREL_TEXT("高度小于此值(像素)的图片不列出；0 为不限"))
        .In(OptionGroup::Capture),
    IntOption("最小字节", VANTREL_TEXT("最小字节"), 0, 0, 2000000000,
              VANTREL_TEXT("小于此字节数的图片不列出；0 为不限"))
        .In(OptionGroup::Capture),
    // The capture and the crawl without marking: the area and the next pages found by themselves.
    BoolOption(
        "自动识别区域", VANTREL_TEXT("自动识别区域"), false,
        VANTREL_TEXT(
            "抓取时不用标记的位置，由程序从网页上找出放图片的区域：列表页找一组相似的图片链接，"
            "内容页找主要的大图；找到的区域会被框出"))
        .In(OptionGroup::Capture),
    BoolOption(
        "自动翻页", VANTREL_TEXT("自动翻页"), false,
        VANTREL_TEXT("列表框为空时点“下载”：从当前网页起抓取，并自动打开下一页，直到没有下一页、"
                     "页面重复或达到“共有多少页”；分成多页的内容页也逐页抓取"))
        .In(OptionGroup::Capture),
};

// Keys are unique, every number default lies within its range, and every choice option has
// distinct, non-empty choices with the first as its default.
consteval bool IsSoundOptionTable(std::span<const OptionEntry> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionEntry& a = table[i];
        if (a.key.empty()) return false;
        if (a.kind == OptionKind::Integer &&
            (a.minimum > a.maximum || a.defaultNumber < a.minimum || a.defaultNumber > a.maximum))
            return false;
        if (a.kind == OptionKind::Choice) {
            if (a.choices.empty() || a.defaultText != a.choices[0]) return false;
            for (std::size_t c = 0; c < a.choices.size(); ++c) {
                if (a.choices[c].empty()) return false;
                for (std::size_t d = c + 1; d < a.choices.size(); ++d) {
                    if (a.choices[c] == a.choices[d]) return false;
                }
            }
        }
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            if (table[j].key == a.key) return false;
        }
    }
    return true;
}
static_assert(IsSoundOptionTable(kOptionTable));

// A key of the table with its kind; made only by BoolKey(), IntKey(), TextKey(), FolderKey() and
// ChoiceKey(), which refuse to compile for a name that the table does not hold with that kind.
template <OptionKind Kind>
struct OptionKey {
    std::string_view key;
};

namespace detail {
template <OptionKind Kind>
consteval OptionKey<Kind> CheckedKey(std::string_view key) {
    for (const OptionEntry& entry : kOptionTable) {
        if (entry.key == key) {
            if (entry.kind != Kind) throw "the option has another kind";
            return {key};
        }
    }
    throw "no option has this key";
}
}  // namespace detail

consteval OptionKey<OptionKind::Boolean> BoolKey(std::string_view key) {
    return detail::CheckedKey<OptionKind::Boolean>(key);
}
consteval OptionKey<OptionKind::Integer> IntKey(std::string_view key) {
    return detail::CheckedKey<OptionKind::Integer>(key);
}
consteval OptionKey<OptionKind::Text> TextKey(std::string_view key) {
    return detail::CheckedKey<OptionKind::Text>(key);
}
consteval OptionKey<OptionKind::Folder> FolderKey(std::string_view key) {
    return detail::CheckedKey<OptionKind::Folder>(key);
}
consteval OptionKey<OptionKind::Choice> ChoiceKey(std::string_view key) {
    return detail::CheckedKey<OptionKind::Choice>(key);
}

// The default of an option in its stored form.
std::string DefaultOptionText(const OptionEntry& entry);

// The stored form of `text` for an option, or nothing when it is no valid value for it: blanks
// around a boolean or a number do not count; booleans read "1"/"0" and "true"/"false" (any case);
// an integer is decimal digits with an optional sign, within the range; a folder is empty or an
// absolute path; a choice is one of the choices (blanks around it and ASCII letter case aside),
// stored as the table spells it. Any text is a valid text.
bool ParseOptionText(const OptionEntry& entry, std::string_view text, std::string& stored);

class Options {
  public:
    static constexpr const char* kSection = "选项";

    // Reads every option of the table from the settings file.
    explicit Options(Profile profile, std::span<const OptionEntry> table = kOptionTable);

    std::span<const OptionEntry> Table() const { return table_; }
    // The option with that key, or null.
    const OptionEntry* Find(std::string_view key) const;

    // Safe from any thread.
    bool Get(OptionKey<OptionKind::Boolean> key) const;
    long long Get(OptionKey<OptionKind::Integer> key) const;
    std::string Get(OptionKey<OptionKind::Text> key) const;
    std::string Get(OptionKey<OptionKind::Folder> key) const;
    std::string Get(OptionKey<OptionKind::Choice> key) const;
    // The value in its stored form; empty for an unknown key.
    std::string StoredText(std::string_view key) const;

    // GUI thread. A changed value is written to img.ini and the listeners hear of it; a value
    // equal to the current one changes nothing. False when the value is not valid for the option
    // (nothing changes then).
    bool Set(OptionKey<OptionKind::Boolean> key, bool value);
    bool Set(OptionKey<OptionKind::Integer> key, long long value);
    bool Set(OptionKey<OptionKind::Text> key, std::string_view value);
    bool Set(OptionKey<OptionKind::Folder> key, std::string_view value);
    bool Set(OptionKey<OptionKind::Choice> key, std::string_view value);
    // Sets from text in the form ParseOptionText reads (what an edit box holds).
    bool SetFromText(std::string_view key, std::string_view text);

    // GUI thread. Called with the key after every change. Returns an id for RemoveListener.
    int AddListener(std::function<void(std::string_view key)> listener);
    void RemoveListener(int id);

  private:
    std::size_t IndexOf(std::string_view key) const;  // table_.size() when unknown
    bool Store(std::size_t index, std::string stored);

    const Profile profile_;
    std::span<const OptionEntry> table_;
    mutable std::mutex mutex_;
    std::vector<std::string> values_;  // stored forms, one per table row
    int nextListener_ = 1;
    std::vector<std::pair<int, std::function<void(std::string_view)>>> listeners_;
};

}  // namespace vantrel::app
