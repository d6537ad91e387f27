/*
 * Installs Qt translators for the chosen language and keeps them in one function-local record.
 * ApplyLanguage removes and frees the earlier pair first, then loads Qt's own translation and, for
 * English only, the program's translation. LanguageOf reads the language option, from the options
 * or straight from the settings file.
 */
#include "app/base/language.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace vantrel::app {
namespace {

struct Installed {
    UiLanguage language = UiLanguage::Chinese;
    std::unique_ptr<QTranslator> program;
    std::unique_ptr<QTranslator> qt;
};

Installed& Current() {
    // Created on first use and kept for the life of the process, so an installed translator
    // outlives every call.
    static Installed installed;
    return installed;
}

std::unique_ptr<QTranslator> Load(const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // If loading or installing fails, the translator is dropped and its slot stays null, which
    // leaves the source texts in place.
    if (!translator->load(name, folder)) return nullptr;
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace

UiLanguage LanguageOf(const Options& options) {
    return options.Get(ChoiceKey("界面语言")) == "English" ? UiLanguage::English
                                                           : UiLanguage::Chinese;
}

UiLanguage LanguageOf(const std::filesystem::path& settingsFile) {
    return LanguageOf(Options(Profile(settingsFile)));
}

void ApplyLanguage(UiLanguage language) {
    Installed& installed = Current();
    for (auto* translator : {&installed.program, &installed.qt}) {
        // A translator is removed from the application before it is freed, so the application
        // never holds a pointer to a deleted object.
        if (*translator) QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
    installed.language = language;
    const bool english = language == UiLanguage::English;
    // Qt's texts are English at the source; its Chinese comes from the system's translations.
    installed.qt = Load(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The window's source texts are Chinese, so Chinese needs no program translator.
    if (english) {
        installed.program =
            Load(QStringLiteral("vantrel_en"), QStringLiteral(":/vantrel/translations"));
    }
}

UiLanguage CurrentLanguage() {
    return Current().language;
}

}  // namespace vantrel::app
