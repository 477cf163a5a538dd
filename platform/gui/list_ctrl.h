#pragma once
// List controls of dialogs: report view (columns of text) and icon view (pictures from an
// image list), and the image lists cut from a bitmap resource.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

class CDialog;
class CFormView;
class QImage;
class QWidget;

inline constexpr UINT LVNI_ALL = 0;
inline constexpr UINT LVNI_SELECTED = 2;

class CImageList {
public:
    CImageList();
    ~CImageList();
    // Cells of cx x cy pixels, left to right, from the bitmap resource; false when it is missing.
    bool Create(UINT bitmapId, int cx, int cy);
    // An empty list of cx x cy cells, and the toolkit's standard message icons added to it.
    enum class SystemIcon { Error, Warning, Information };
    bool Create(int cx, int cy);
    // The index of the icon; -1 when the toolkit has none.
    int Add(SystemIcon icon);
    // The first cell of a bitmap resource, pixels of the mask colour made transparent; the index
    // of the new image, -1 when the bitmap is missing.
    int Add(UINT bitmapId, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    CSize GetImageSize() const { return size_; }
    const QImage* Image(int index) const;

private:
    std::vector<std::unique_ptr<QImage>> images_;
    CSize size_{};
};

class CListCtrl {
public:
    // The dialog's list control of that id; false when it has none.
    bool Attach(CDialog& dialog, UINT id);
    bool Attach(CFormView& form, UINT id);
    bool IsAttached() const { return widget_ != nullptr; }

    void SetImageList(const CImageList* images) { images_ = images; }
    int InsertColumn(int column, const char* heading, int width);
    // The index of the new item, -1 on failure; image -1 for none.
    int InsertItem(int index, const char* text, int image = -1);
    bool SetItemText(int item, int subItem, const char* text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemImage(int item) const;
    bool SetItemData(int item, uintptr_t data);
    uintptr_t GetItemData(int item) const;
    int GetItemCount() const;
    void DeleteAllItems();
    bool SetItemState(int item, bool selected);
    bool IsSelected(int item) const;
    int GetSelectedCount() const;
    // The next item after `start` (-1: from the first) with the flags; -1 when none.
    int GetNextItem(int start, UINT flags) const;

private:
    QWidget* widget_ = nullptr;
    const CImageList* images_ = nullptr;
};
