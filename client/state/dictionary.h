#pragma once
// `dictionary` module: the goods units and goods properties that the goods
// editor and the order-line editors offer for choice. Holds state only; the
// loads from the back end live with the navigation layer's dictionary actions.
//
// The built-in lists (fourteen units, four system properties) come from the
// code tables above this layer and are handed in at construction: they are the
// initial value, and the units stand in for a company that has none of its own.
#include <QJsonArray>
#include <QObject>

namespace mercavo {

struct DictionaryDefaults {
    QJsonArray units; // records of one field `name`
    QJsonArray props; // system properties: `code`, `name`, `values`, no `_id`
};

class DictionaryStore : public QObject {
    Q_OBJECT
public:
    explicit DictionaryStore(const DictionaryDefaults &defaults = {}, QObject *parent = nullptr);

    const QJsonArray &goodsUnits() const { return m_units; }
    const QJsonArray &goodsProps() const { return m_props; }
    const DictionaryDefaults &defaults() const { return m_defaults; }
    // The names of goodsUnits in order (what unit drop-downs list).
    QStringList unitNames() const;

    void setGoodsUnits(const QJsonArray &units); // SET_GOODS_UNITS
    void setGoodsProps(const QJsonArray &props); // SET_GOODS_PROPS
    // Sign-out and company switch: both lists empty (not the defaults) until
    // the next load or page visit fills them.
    void clearDictionary();

    // What a successful load does with the back end's `data`: the company's
    // units when there is at least one, else the built-in units.
    void applyLoadedUnits(const QJsonValue &data);
    // The system properties followed by the company's (nothing appended when
    // `data` is not a list).
    void applyLoadedProps(const QJsonValue &data);

Q_SIGNALS:
    void goodsUnitsChanged();
    void goodsPropsChanged();

private:
    DictionaryDefaults m_defaults;
    QJsonArray m_units;
    QJsonArray m_props;
};

} // namespace mercavo
