#pragma once
// What a call on the record gives back: a value, or the problem that kept it from one
// (a sentence for the user, naming the file or the server). Never an exception.

#include <QString>

#include <utility>

template <typename T> struct RecordResult {
    T value{};
    QString problem; // empty when the call did what it was asked

    bool ok() const { return problem.isEmpty(); }
    static RecordResult failed(QString why) {
        RecordResult result;
        result.problem = std::move(why);
        return result;
    }
};

struct RecordDone {}; // the value of a call that has only an outcome
