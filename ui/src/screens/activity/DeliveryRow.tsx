import { useState } from 'react';

import { findProgram } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke, type DeliveryRecord, type KeptWebhook } from '../../native/commands';
import { curlLine } from './curlLine';
import { relativeTime } from './relativeTime';

type Body = { state: 'closed' } | { state: 'open'; kept: KeptWebhook | null };

export function DeliveryRow({ delivery, now }: { delivery: DeliveryRecord; now: number }) {
  const t = texts.activity;
  const name = findProgram(delivery.slug)?.name ?? delivery.slug;
  const details = [t.bytes(delivery.bodyBytes), t.took(delivery.tookMs.toFixed(1))];
  if (delivery.gameStatus > 0) details.unshift(t.gameAnswered(delivery.gameStatus));
  const [body, setBody] = useState<Body>({ state: 'closed' });
  const [replaying, setReplaying] = useState(false);
  const [notice, setNotice] = useState('');

  // The body is read only when asked for, and again each time.
  const kept = () => invoke('relay_kept_body', { id: delivery.id });

  const toggleBody = () => {
    if (body.state === 'open') {
      setBody({ state: 'closed' });
      return;
    }
    kept().then(
      (answer) => setBody({ state: 'open', kept: answer ?? null }),
      (error) => {
        logFailure('relay_kept_body failed', error);
        setBody({ state: 'open', kept: null });
      },
    );
  };

  const replay = () => {
    if (replaying) return;
    setReplaying(true);
    invoke('relay_replay', { id: delivery.id })
      .then(
        (answer) => setNotice(answer?.answered === 200 ? t.replayed : t.replayFailed),
        (error) => {
          logFailure('relay_replay failed', error);
          setNotice(t.replayFailed);
        },
      )
      .finally(() => setReplaying(false));
  };

  const copyCurl = () => {
    kept()
      .then((answer) => {
        if (!answer) throw new Error('no kept body');
        return navigator.clipboard.writeText(curlLine(answer.slug, answer.eventPath, answer.body));
      })
      .then(
        () => setNotice(t.curlCopied),
        (error) => {
          logFailure('copying the curl command failed', error);
          setNotice(t.bodyGone);
        },
      );
  };

  return (
    <li
      className="activity-delivery"
      data-outcome={delivery.outcome}
      data-test={delivery.test || undefined}
      data-cloud={delivery.cloud || undefined}
    >
      <span className="activity-outcome">
        <span className="activity-outcome-dot" aria-hidden="true" />
        {t.outcomes[delivery.outcome]}
        <span className="activity-status">{delivery.answered}</span>
      </span>
      <span className="activity-target">
        <span className="activity-target-game">{name}</span>
        {delivery.event && <span className="activity-target-event">{delivery.event}</span>}
        {delivery.test && <span className="activity-test-badge">{t.testBadge}</span>}
        {delivery.cloud && (
          <>
            <span className="activity-test-badge activity-cloud-badge">{t.cloudBadge}</span>
            <code className="activity-cloud-path">{t.cloudPath(delivery.slug, delivery.event)}</code>
          </>
        )}
      </span>
      <span className="activity-details">{details.join(' · ')}</span>
      <time className="activity-when" dateTime={new Date(delivery.at).toISOString()}>
        {relativeTime(delivery.at, now)}
      </time>
      {delivery.bodyKept && (
        <span className="activity-row-actions">
          <button type="button" className="activity-link" onClick={toggleBody} aria-expanded={body.state === 'open'}>
            {body.state === 'open' ? t.hideBody : t.showBody}
          </button>
          <button type="button" className="activity-link" onClick={replay} disabled={replaying}>
            {replaying ? t.replaying : t.replay}
          </button>
          <button type="button" className="activity-link" onClick={copyCurl}>
            {t.copyCurl}
          </button>
          <span className="activity-row-notice" role="status">
            {notice}
          </span>
        </span>
      )}
      {body.state === 'open' && <pre className="activity-body">{body.kept ? body.kept.body : t.bodyGone}</pre>}
    </li>
  );
}
