#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

// The image as a file of the format (a Qt image writer's name) holds it; a failed write fails the
// test that asked.
inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}
