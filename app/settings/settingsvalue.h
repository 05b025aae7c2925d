#pragma once

// Conversions between the variants held by the settings cache and the types of the key
// accessors. Shared by the store and its tests.

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <type_traits>

// Layer visibility of a document: layer object number to visible.
using VisibleLayersMap = QMap<int, bool>;

namespace SettingsValue {

// The value as the accessor's type; a value that does not convert gives the conversion's
// empty result.
template <class T>
T From(const QVariant& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v.toBool();
    } else if constexpr (std::is_same_v<T, int>) {
        return v.toInt();
    } else if constexpr (std::is_same_v<T, double>) {
        return v.toDouble();
    } else if constexpr (std::is_same_v<T, float>) {
        return v.toFloat();
    } else if constexpr (std::is_same_v<T, QString>) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return v.toByteArray();
    } else if constexpr (std::is_same_v<T, QSizeF>) {
        return v.toSizeF();
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return v;
    } else if constexpr (std::is_same_v<T, QColor>) {
        // A stored colour, else a colour name or hexadecimal text, else an invalid colour.
        if (v.userType() == QMetaType::QColor)
            return v.value<QColor>();
        if (v.userType() == QMetaType::QString || v.userType() == QMetaType::QByteArray)
            return QColor(v.toString());
        return QColor();
    } else if constexpr (std::is_same_v<T, Qt::SortOrder>) {
        static const int registered = qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
        Q_UNUSED(registered);
        if (v.userType() == qMetaTypeId<Qt::SortOrder>())
            return v.value<Qt::SortOrder>();
        // Stored as an int; anything but the two known values reads as ascending.
        return v.toInt() == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else if constexpr (std::is_same_v<T, VisibleLayersMap>) {
        VisibleLayersMap map;
        const QByteArray bytes = v.toByteArray();
        if (bytes.isEmpty())
            return map;
        QDataStream stream(bytes);
        stream >> map;
        if (stream.status() != QDataStream::Ok)
            return VisibleLayersMap();
        return map;
    } else {
        static_assert(sizeof(T) == 0, "no settings conversion for this type");
    }
}

// The variant a setter stores for a value of the accessor's type.
template <class T>
QVariant To(const T& value) {
    if constexpr (std::is_same_v<T, QVariant>) {
        return value;
    } else if constexpr (std::is_same_v<T, Qt::SortOrder>) {
        return QVariant(static_cast<int>(value));
    } else if constexpr (std::is_same_v<T, VisibleLayersMap>) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
        return QVariant(bytes);
    } else {
        return QVariant::fromValue(value);
    }
}

// The getter's default as written in the key table: QVariant() for none, else a literal.
template <class T, class D>
QVariant Default(D def) {
    if constexpr (std::is_same_v<D, QVariant>) {
        return def;
    } else if constexpr (std::is_same_v<T, QColor>) {
        return QVariant(QColor(def));
    } else if constexpr (std::is_same_v<D, const char*>) {
        return QVariant(QString::fromUtf8(def));
    } else {
        return To<T>(static_cast<T>(def));
    }
}

}  // namespace SettingsValue
