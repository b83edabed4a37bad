#pragma once
// A network that never leaves the test: every request becomes a scripted reply that the test
// answers by hand (a status and a body, a redirect, or a failure). Replies made with
// QNetworkRequest::UserVerifiedRedirectPolicy follow a redirect only when the client allows it.
#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <vector>

namespace velmar::shell::fake_network {

class FakeReply final : public QNetworkReply {
public:
    FakeReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        connect(this, &QNetworkReply::redirectAllowed, this, [this] {
            followed = true;
            setUrl(pendingTarget);
        });
    }

    // The server's answer at the reply's current address.
    void respond(int status, const QByteArray& payload) {
        body = payload;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (status >= 400) setError(QNetworkReply::ContentNotFoundError, QStringLiteral("Error transferring - server replied: Not Found"));
        setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        Q_EMIT downloadProgress(body.size(), body.size());
        if (isFinished()) return;  // aborted on the way
        setFinished(true);
        Q_EMIT readyRead();
        Q_EMIT finished();
    }
    // A redirect towards `target`: the client allows it (the reply moves there) or ends the reply.
    void redirect(const QUrl& target) {
        pendingTarget = target;
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
        Q_EMIT redirected(target);
    }
    void fail(QNetworkReply::NetworkError code, const QString& text) {
        setError(code, text);
        setFinished(true);
        Q_EMIT errorOccurred(code);
        Q_EMIT finished();
    }

    void abort() override {
        aborted = true;
        if (isFinished()) return;
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(QNetworkReply::OperationCanceledError);
        Q_EMIT finished();
    }
    qint64 bytesAvailable() const override { return (body.size() - offset) + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

    bool followed = false;
    bool aborted = false;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, body.size() - offset);
        if (count <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, body.constData() + offset, static_cast<size_t>(count));
        offset += count;
        return count;
    }

private:
    QByteArray body;
    qint64 offset = 0;
    QUrl pendingTarget;
};

class FakeNetwork final : public QNetworkAccessManager {
public:
    std::vector<FakeReply*> replies;
    std::vector<QNetworkRequest> requests;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
        requests.push_back(request);
        auto* reply = new FakeReply(request, this);
        replies.push_back(reply);
        return reply;
    }
};

}  // namespace velmar::shell::fake_network
