#pragma once
// The goods list (`GoodsList`, "/goods/goods-list"): the company's goods page
// by page, filtered by top-level category and keyword; opens the goods editor
// to add, edit or copy a goods, and deletes goods. Every answer also goes into
// the client-wide goods cache.
#include "client/pagekit/listpage.h"

namespace mercavo {

class GoodsList : public ListPage {
    Q_OBJECT
public:
    explicit GoodsList(AppContext &ctx, QWidget *parent = nullptr);

    static QString specText(const QJsonObject &goods);
    // "停用" for state 2, else "正常".
    static QString stateText(const QJsonObject &goods);
    ChoiceBox *categoryBox() const { return m_category; }

private:
    void loadCategories();
    void openEditor(const QString &type, const QString &id);

    ChoiceBox *m_category = nullptr;
};

} // namespace mercavo
