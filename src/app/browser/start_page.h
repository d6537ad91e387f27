#pragma once

// The start page: what a tab shows when it is sent to an empty address, as the first tab is at
// every start. A page of the program's own resources in the window's language: the three steps
// of a job and how the folded panel opens. It loads nothing from the network; its title names
// the tab as any page's would, and the address bar shows it as the empty address it stands for.

#include <QString>
#include <QUrl>
#include <string>

namespace vantrel::app {

class WebView;

// The page's HTML, with its texts in the language of the window.
QString StartPageHtml();
// The address the page is shown under.
QUrl StartPageUrl();
bool IsStartPage(const QUrl& url);

// Shows the start page in `view`.
void ShowStartPage(WebView& view);

// The address of the page `view` shows, as the window shows and uses it: empty for the start
// page, which stands for the empty address.
std::string PageAddress(WebView& view);

}  // namespace vantrel::app
