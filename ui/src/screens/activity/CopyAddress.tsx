import { useState } from 'react';

import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';

export const webhookAddress = 'http://127.0.0.1:9870/webhook/<slug>/<event>';

export function CopyAddress() {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    navigator.clipboard.writeText(webhookAddress).then(
      () => setCopied(true),
      (error) => logFailure('copying the webhook address failed', error),
    );
  };
  return (
    <div className="activity-address">
      <code className="activity-address-text">{webhookAddress}</code>
      <button type="button" className="activity-copy" onClick={copy}>
        {texts.activity.copy}
      </button>
      <span className="activity-copied" role="status">
        {copied ? texts.activity.copied : ''}
      </span>
    </div>
  );
}
