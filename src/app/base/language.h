#pragma once

// The language of the window. The window definition's Chinese texts are the source texts of the
// program's translations; option "界面语言" picks English instead, at the next start. Qt's own
// texts (the buttons of message boxes, the standard dialogs) follow in either language.
//
// Every text the window shows goes through Texts::tr, the one context of the translation file
// translations/vantrel_en.ts.

#include <QCoreApplication>
#include <QString>
#include <filesystem>

#include "app/core/options.h"

namespace vantrel::app {

enum class UiLanguage {
    Chinese,  // the window definition's texts
    English,
};

// The context of the window's texts for the translation tools: Texts::tr("后退").
class Texts {
    Q_DECLARE_TR_FUNCTIONS(vantrel::app::Texts)
};

// The language option of the store; anything but "English" is Chinese.
UiLanguage LanguageOf(const Options& options);
// The language option as the settings file holds it now.
UiLanguage LanguageOf(const std::filesystem::path& settingsFile);

// Installs the translations of the language for the whole program, replacing those of an earlier
// call. Texts made afterwards are in that language; texts already shown keep theirs. Needs the
// QCoreApplication. A translation that cannot be loaded leaves the source texts (Chinese for the
// window, English for Qt's own).
void ApplyLanguage(UiLanguage language);
// The language of the last ApplyLanguage; Chinese before any.
UiLanguage CurrentLanguage();

}  // namespace vantrel::app
