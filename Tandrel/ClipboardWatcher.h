#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "ClipContent.h"

class Pasteboard;
class Workspace;

// The single source of new history entries: notices each clipboard change and reports what it
// holds (files, text or an image) with the name of the program in front.
class ClipboardWatcher : public QObject
{
    Q_OBJECT
public:
    using CaptureHandler =
        std::function<void(const ClipContent &content, const std::optional<QString> &sourceApp)>;

    ClipboardWatcher(Pasteboard &pasteboard, Workspace &workspace, QObject *parent = nullptr);
    ~ClipboardWatcher() override;

    void start();
    void check();

    bool ignoreNextChange() const;
    void setIgnoreNextChange(bool ignore);
    void setOnCapture(CaptureHandler handler);

    // (private members are the implementer's)
};
