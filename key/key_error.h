#pragma once

#include <QString>

#include <exception>

// Input the key companion cannot work with: a key, a table or an argument. Its message is
// ready for the user; the program then ends with exit status 2.
class KeyError : public std::exception {
public:
    explicit KeyError(QString message) : m_message(std::move(message)) {}
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return "key error"; }

private:
    QString m_message;
};
