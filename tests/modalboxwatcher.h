#pragma once
// Answers the modal message boxes a test provokes: records each box's texts and
// presses its default (or only) button, or the one answerWith() names, so that exec()
// returns.

#include <QObject>
#include <QStringList>
#include <QTimer>

struct SeenBox {
    QString title;
    QString text;
    QString informativeText;
    QString styleSheet;
};

class ModalBoxWatcher : public QObject {
    Q_OBJECT

public:
    explicit ModalBoxWatcher(QObject *parent = nullptr);
    QList<SeenBox> boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }
    // A box with a button of this text gets that button instead of its default (a
    // question answered "Sim").
    void answerWith(const QString &buttonText) { m_answer = buttonText; }

private:
    void poll();

    QTimer m_timer;
    QList<SeenBox> m_boxes;
    QString m_answer;
};
