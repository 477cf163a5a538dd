#pragma once
// The statistics chart's dialogs: Add to Chart (108), Remove from Chart (174) and Chart
// Options (116).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"

namespace model {
class CController;
}

namespace guiconsole {

class CAddChartDlg : public CDialog {
public:
    explicit CAddChartDlg(const model::CController* controller);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Empties "Choose Drive:" and its map and lists the drives of the chosen type.
    void FillDriveList();
    void OnDriveTypeChanged();
    // Wider pens are always solid: a style only for width 1, a width only for "Solid".
    void OnWidthChanged();
    void OnStyleChanged();

    // The object index of the chosen line, -1 for none.
    int32_t ChosenObject() const;

    int driveType = 0;
    int drive = 0;
    int measure = 0;
    int colour = 0;
    int width = 0;
    int style = 0;
    // Object index (in the controller's device, logical or host drive array) by list position.
    std::vector<int32_t> objects;

private:
    const model::CController* controller_;
};

class CRemoveChartDlg : public CDialog {
public:
    struct Line {
        std::string text;
        int32_t code;  // kind x 256 + object index
    };
    explicit CRemoveChartDlg(std::vector<Line> lines);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    const std::vector<Line>& Lines() const { return lines_; }
    int selected = -1;

private:
    std::vector<Line> lines_;
};

class CChartOptionsDlg : public CDialog {
public:
    CChartOptionsDlg();
    void DoDataExchange(CDataExchange* dx) override;

    int scale = 4096;
    float interval = 1.0f;  // seconds
};

// The dialog templates, registered with the other resources.
void RegisterChartDialogs();

}  // namespace guiconsole
