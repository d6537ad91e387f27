#pragma once

// The toolkit controls of the window that Qt has no exact twin for: a tab strip whose selection
// events come only from the user, a tab control whose pages span the whole control (children are
// placed relative to the control, header included), a splitter bar and a two-part status bar.

#include <QLabel>
#include <QPoint>
#include <QRubberBand>
#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <vector>

namespace vantrel::app {

class TabStrip : public QTabBar {
    Q_OBJECT

  public:
    explicit TabStrip(QWidget* parent = nullptr);

    // Appends a tab and selects it.
    void AddTab(const QString& text);
    // An index with no tab changes nothing.
    void SetTabText(int index, const QString& text);
    void RemoveTab(int index);
    int SelectedIndex() const { return currentIndex(); }
    // An index beyond the last tab selects the last tab.
    void SetSelectedIndex(int index);

  signals:
    // Raised only for a selection made by the user, never for one made by the program.
    void TabChangedByUser(int index);
    // A double click anywhere on the strip, on a tab or not.
    void DoubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool programChange_ = false;
};

class TabGroup : public QWidget {
    Q_OBJECT

  public:
    TabGroup(const QStringList& pageNames, QWidget* parent = nullptr);

    // The page with that index; its children are placed in the control's own coordinates.
    QWidget* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int CurrentPage() const { return bar_->currentIndex(); }
    void SetCurrentPage(int index);
    QTabBar* Bar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowPage(int index);

    QTabBar* bar_;
    std::vector<QWidget*> pages_;
};

class SplitterBar : public QWidget {
    Q_OBJECT

  public:
    explicit SplitterBar(QWidget* parent = nullptr);

  signals:
    // Left edges before and after a drag, in the parent's coordinates; raised only when they
    // differ. The new edge stays inside the parent.
    void Dragged(int oldLeft, int newLeft);
    void DoubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    int DropLeft(QMouseEvent* event) const;

    bool dragging_ = false;
    int grabOffset_ = 0;
    QRubberBand* ghost_ = nullptr;
};

class StatusBar : public QWidget {
    Q_OBJECT

  public:
    // Part widths; the last part takes the rest of the bar.
    StatusBar(std::vector<int> widths, QWidget* parent = nullptr);
    void SetPartText(int part, const QString& text);
    QString PartText(int part) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::vector<int> widths_;
    std::vector<QLabel*> parts_;
};

}  // namespace vantrel::app
