#pragma once

#include <QString>

class QMimeData;

// Adds the offer an owner helper's argument TYPE=VALUE names to data; VALUE "@image:WxH" is a
// generated image in TYPE's format (image/png, image/tiff, image/jpeg). False, after saying why
// on stderr as program, when the argument is not of that form.
bool addOffer(QMimeData &data, const QString &argument, const char *program);
