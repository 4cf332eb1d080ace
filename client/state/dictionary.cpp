/*
 * Keeps the goods units and properties, each replaced whole through its setter, which emits that
 * list's signal; clearing and both load handlers go through the setters. The defaults copied at
 * construction never change and are what loads fall back to or prepend.
 */
#include "dictionary.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

DictionaryStore::DictionaryStore(const DictionaryDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_units(defaults.units)
    , m_props(defaults.props)
{ }

QStringList DictionaryStore::unitNames() const
{
    QStringList names;
    for (const QJsonValue &unit : m_units) {
        const QString name = unit.toObject().value(u"name"_s).toString();
        // Drops empty names and repeats, so units named kg, empty, kg and box list as kg, box.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

void DictionaryStore::setGoodsUnits(const QJsonArray &units)
{
    m_units = units;
    Q_EMIT goodsUnitsChanged();
}

void DictionaryStore::setGoodsProps(const QJsonArray &props)
{
    m_props = props;
    Q_EMIT goodsPropsChanged();
}

void DictionaryStore::clearDictionary()
{
    setGoodsUnits({});
    setGoodsProps({});
}

void DictionaryStore::applyLoadedUnits(const QJsonValue &data)
{
    const QJsonArray units = data.toArray();
    // Data that is not an array reads as an empty array and so also falls back.
    setGoodsUnits(units.isEmpty() ? m_defaults.units : units);
}

void DictionaryStore::applyLoadedProps(const QJsonValue &data)
{
    QJsonArray props = m_defaults.props;
    for (const QJsonValue &prop : data.toArray())
        props.append(prop);
    setGoodsProps(props);
}

} // namespace mercavo
