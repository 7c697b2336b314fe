#pragma once
// CONNECT and DISCONNECT, and the connect dialog that lists the serial ports
// and the speeds.
#include "serial/discovery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

// The dialog's input and result: CONNECT fills it with the remembered port,
// the dialog preselects it, OK overwrites it.
struct TConnectChoice {
    std::string PortName;
    int Baud = 0;
};

// A combo box that tells its owner each time its list is about to drop down.
class TDropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;

protected:
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

class TConnectDialog : public QDialog {
public:
    // choice is preselected and, on OK, overwritten; it must outlive the
    // dialog. The roots are where the ports are looked for; tests give fake ones.
    explicit TConnectDialog(TConnectChoice& choice, const std::string& sysRoot = SysTtyRoot,
                            const std::string& devRoot = DevRoot, QWidget* parent = nullptr);

    QWidget* ContentPanel;
    QLabel* PortCaption;
    QLabel* SpeedCaption;
    TDropDownComboBox* PortBox;
    QComboBox* SpeedBox;
    QCheckBox* EditCheck;
    QLabel* KeyCodeLabel;
    QPushButton* CancelButton;
    QPushButton* OkButton;
    QMenu* EmptyContextMenu;

    void OnCreate();
    void OnPortListDropDown();
    // Returns true when the key is swallowed.
    bool OnComboKeyDown(QObject* sender, int qtKey);
    void OnKeyCodeClick();
    void OnCancelClick();
    void OnOkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TConnectChoice& choice_;
    std::string SysRoot;
    std::string DevRootPath;
    void FillPortList();
    void ShowTimeLeft(uint64_t deadline);
    void WaitWhilePresent(bool present, uint64_t deadline);
};

// Shows the connect dialog modally on choice; true when it closed with OK.
bool RunConnectDialog(TConnectChoice& choice);
using ConnectDialogRunner = std::function<bool(TConnectChoice&)>;

// CONNECT. fromMenu is true when chosen from the popup menu
// (the handler's Sender is present) and false for the keyboard toggle, which
// reconnects to the remembered port without the dialog. True when a link
// was opened.
bool ConnectCommand(bool fromMenu, const ConnectDialogRunner& runDialog = RunConnectDialog);
// DISCONNECT: closes the link if one is open.
void DisconnectCommand();
