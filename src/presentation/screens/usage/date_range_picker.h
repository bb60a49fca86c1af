#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/**
 * @brief The rules of the date-range picker: a month at a time, from 1 January 2024 to today;
 * the first click picks the first day, the second the last.
 *
 * Days are numbers yyyymmdd (20240105), free of time zones; 0 stands for a day not picked.
 * Months are counted from 0, as the month grid counts them.
 */
class DateRangePicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int first READ first NOTIFY changed)
    Q_PROPERTY(int last READ last NOTIFY changed)
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)
    /// "Jan 5 - Jan 7", "Jan 5 - …" while the last day is open, or the hint before a first pick.
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
    /// Whether "Apply" can be clicked: a first day is picked.
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] int first() const { return _first; }
    [[nodiscard]] int last() const { return _last; }
    [[nodiscard]] int year() const { return _year; }
    [[nodiscard]] int month() const { return _month; }
    [[nodiscard]] QString rangeText() const;
    [[nodiscard]] bool canApply() const { return _first != 0; }

    /// Starts over on the range @p start to @p end (0 and 0 for none), showing the month of
    /// its last day, or this month.
    Q_INVOKABLE void begin(int start, int end);
    /// Picks @p day: a first day, or the last one when it is not before the first.
    Q_INVOKABLE void pick(int day);
    /// Shows the month @p step months on, unless no day of it can be picked.
    Q_INVOKABLE void stepMonth(int step);
    /// The last day of the range to apply: the first one when no last day was picked.
    Q_INVOKABLE [[nodiscard]] int lastOrFirst() const { return _last != 0 ? _last : _first; }

    /// The day number of day @p day of month @p month (from 0) of @p year.
    Q_INVOKABLE [[nodiscard]] static int dayOf(int year, int month, int day) { return year * 10000 + (month + 1) * 100 + day; }
    /// Whether @p day lies between the first and the last selectable day.
    Q_INVOKABLE [[nodiscard]] static bool selectable(int day) { return day >= firstDay() && day <= lastDay(); }
    /// Whether @p day is marked for the range @p first to @p last (only @p first while @p last is 0).
    Q_INVOKABLE [[nodiscard]] static bool inRange(int day, int first, int last);
    /// What a screen reader calls the cell of @p day: "January 5, 2026".
    Q_INVOKABLE [[nodiscard]] static QString dayName(int day);

    /// The first and the last selectable day.
    [[nodiscard]] static int firstDay() { return dayNumber(QDate(2024, 1, 1)); }
    [[nodiscard]] static int lastDay() { return dayNumber(QDate::currentDate()); }
    /// A date as its day number, 0 for an invalid date; and back.
    [[nodiscard]] static int dayNumber(QDate date);
    [[nodiscard]] static QDate dateOf(int dayNumber);
    /// The label of a range being picked: "Jan 5 - Jan 7", or "Jan 5 - …" while @p last is 0.
    [[nodiscard]] static QString pickedRange(int first, int last);

Q_SIGNALS:
    void changed();

private:
    int _first = 0;
    int _last = 0;
    int _year = 0;
    int _month = 0;
};
